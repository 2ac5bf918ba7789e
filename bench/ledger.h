/* The ledger workload shared by our benchmarks and the peer programs, in plain C so that the peers
 * (C programs) place exactly the same runs as our writers.
 *
 * A ledger report: A4 pages (2100 x 2970 tenths of a millimetre) of 60 lines, five runs a line: a
 * date in Courier New 9, a description in Arial 10, an account in Arial 10 bold (centred), an amount
 * in Times New Roman 12 (right-aligned, red when negative) and a balance in Arial 10 (right-aligned). Every
 * fifth line has a light background. Positions are in tenths of a millimetre; an alignment's anchor is x, as
 * the engine gives it: the left edge, the centre, or for right-aligned runs the text ends 2 mm left of x. */
#ifndef VELTO_BENCH_LEDGER_H
#define VELTO_BENCH_LEDGER_H

#include <stdio.h>

#define LEDGER_PAPER_WIDTH 2100
#define LEDGER_PAPER_HEIGHT 2970
#define LEDGER_LINES 60
#define LEDGER_COLUMNS 5
#define LEDGER_RUNS_PER_PAGE (LEDGER_LINES * LEDGER_COLUMNS)
#define LEDGER_FONTS 5
#define LEDGER_RIGHT_GAP 20 /* tenths of a millimetre between a right-aligned text and its anchor */

enum { LEDGER_LEFT = 0, LEDGER_RIGHT = 1, LEDGER_CENTER = 2 };

typedef struct {
  const char* name;   /* the face name the report asks for */
  const char* base14; /* the standard PDF font of that face */
  int size;           /* points */
  int bold;
  unsigned rgb; /* 0xRRGGBB */
} ledger_font;

static const ledger_font LEDGER_FONT_TABLE[LEDGER_FONTS] = {
    {"Courier New", "Courier", 9, 0, 0x000000},          {"Arial", "Helvetica", 10, 0, 0x000000},
    {"Arial", "Helvetica-Bold", 10, 1, 0x000000},        {"Times New Roman", "Times-Roman", 12, 0, 0x000000},
    {"Times New Roman", "Times-Roman", 12, 0, 0xC00000},
};

typedef struct {
  int x, y;            /* tenths of a millimetre */
  int font;            /* index into LEDGER_FONT_TABLE */
  unsigned background; /* 0xRRGGBB */
  int align;
  char text[48];
} ledger_run;

static const char* const LEDGER_ITEMS[8] = {
    "Supplies and services", "Freight & handling", "Office rent", "Consulting fees",
    "Travel expenses",       "Software licences",  "Repairs",     "Interest received"};

/* Fills Runs (LEDGER_RUNS_PER_PAGE of them) with page Page (0-based) of the ledger. */
static inline void ledger_page(int Page, ledger_run* Runs) {
  for (int line = 0; line < LEDGER_LINES; ++line) {
    const long entry = (long)Page * LEDGER_LINES + line + 1;
    const int y = 150 + line * 45;
    const unsigned band = line % 5 == 4 ? 0xE0F0FFu : 0xFFFFFFu;
    const long cents = (entry * 7919) % 1000000 - 250000;
    const long balance = (entry * 104729) % 10000000;
    ledger_run* r = Runs + line * LEDGER_COLUMNS;
    for (int c = 0; c < LEDGER_COLUMNS; ++c) {
      r[c].y = y;
      r[c].background = band;
    }
    r[0].x = 100, r[0].font = 0, r[0].align = LEDGER_LEFT;
    snprintf(r[0].text, sizeof r[0].text, "2026-%02ld-%02ld", entry % 12 + 1, entry % 28 + 1);
    r[1].x = 380, r[1].font = 1, r[1].align = LEDGER_LEFT;
    snprintf(r[1].text, sizeof r[1].text, "%s, voucher %ld", LEDGER_ITEMS[entry % 8], entry);
    r[2].x = 1150, r[2].font = 2, r[2].align = LEDGER_CENTER;
    snprintf(r[2].text, sizeof r[2].text, "ACC-%04ld", 1000 + entry % 97);
    r[3].x = 1650, r[3].font = cents < 0 ? 4 : 3, r[3].align = LEDGER_RIGHT;
    snprintf(r[3].text, sizeof r[3].text, "%s%ld.%02ld", cents < 0 ? "-" : "",
             (cents < 0 ? -cents : cents) / 100, (cents < 0 ? -cents : cents) % 100);
    r[4].x = 2000, r[4].font = 1, r[4].align = LEDGER_RIGHT;
    snprintf(r[4].text, sizeof r[4].text, "%ld.%02ld", balance / 100, balance % 100);
  }
}

#endif

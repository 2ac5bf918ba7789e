/* What every peer program shares: the ledger's runs generated before the clock starts, the clock,
 * and the one line each program prints, "work_seconds S", the time of its work alone. */
#ifndef VELTO_PEER_COMMON_H
#define VELTO_PEER_COMMON_H

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "bench/ledger.h"

static inline double peer_now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static inline ledger_run* peer_runs(int Pages) {
  ledger_run* runs = (ledger_run*)malloc(sizeof(ledger_run) * (size_t)Pages * LEDGER_RUNS_PER_PAGE);
  if (!runs) {
    fprintf(stderr, "out of memory\n");
    exit(1);
  }
  for (int p = 0; p < Pages; ++p) ledger_page(p, runs + (size_t)p * LEDGER_RUNS_PER_PAGE);
  return runs;
}

static inline void peer_report(double Start) { printf("work_seconds %.6f\n", peer_now() - Start); }

static inline double peer_red(unsigned Rgb) { return ((Rgb >> 16) & 0xFF) / 255.0; }
static inline double peer_green(unsigned Rgb) { return ((Rgb >> 8) & 0xFF) / 255.0; }
static inline double peer_blue(unsigned Rgb) { return (Rgb & 0xFF) / 255.0; }

#endif

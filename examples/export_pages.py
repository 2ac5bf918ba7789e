# Exports pages made by a generator to PDF and HTML: each page is pulled when it is exported, so
# memory stays flat whatever the number of pages.  /usr/bin/python3 export_pages.py
import veltofilters

def pages(rows):
    for name, amount in rows:
        yield {"runs": [{"x": 200, "y": 300, "text": name, "font": "body"},
                        {"x": 1500, "y": 300, "text": f"{amount:,.2f}", "align": "right"}]}

rows = [("Rent", 1200.0), ("Power", -85.5)]
recording = {"fonts": {"body": {"name": "Arial", "size": 12}}, "pages": pages(rows)}
files = veltofilters.export(recording, "pdf,html", output="out", html_title="Sales", pdf_author="Finance")
print("\n".join(files))  # out/html/RPT0001.HTM, out/html/RPT0002.HTM, out/pdf/report.pdf

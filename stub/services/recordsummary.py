#!/usr/bin/env python3
"""Summarises the record file of makerservices.py for people: what the stub reported and what
it downloaded.

  recordsummary.py RECORD [telemetry|downloads]...   (default: both)

telemetry: the analytics reports (start and end, with their status word and the product), the
user activities in order, the error reports with their entries, the token requests.
downloads: one line per package request, with its byte range, answer, bytes sent and whether
the services cut it off; for a cut, where the next request for that file started.
"""

import json
import re
import sys

MAX_LINES = 100000  # a record longer than this is summarised from its beginning


def read_record(path):
    entries = []
    with open(path, encoding="utf-8") as record:
        for number, line in enumerate(record):
            if number >= MAX_LINES:
                break
            line = line.strip()
            if line:
                entries.append(json.loads(line))
    return entries


def element(xml, name):
    """The text of the first <name> element of a report, or "?"."""
    found = re.search("<%s>(.*?)</%s>" % (name, name), xml or "", re.S)
    return found.group(1) if found else "?"


def telemetry(entries):
    lines = ["Telemetry:"]
    analytics = [e for e in entries if e["path"] == "/v1/logAnalytics"]
    for entry in analytics:
        xml = entry.get("xml", "")
        kind = "start report" if element(xml, "status") == "started" else "end report"
        lines.append("  %-13s status %-22s product %s %s, machine id %s (HTTP %s)" % (
            kind, '"%s"' % element(xml, "status"), element(xml, "productId"),
            element(xml, "productVersion"), element(xml, "machineId")[:12] + "...",
            entry["status"]))
    activities = [element(e.get("xml"), "activity") for e in entries
                  if e["path"] == "/v1/logUserActivity"]
    lines.append("  user activities (%d): %s" % (len(activities), ", ".join(activities) or "none"))
    for entry in entries:
        if entry["path"].startswith("/v1/reportError"):
            lines.append("  error report %s: %s" % (entry.get("report"), ", ".join(entry.get("entries") or [])))
    tokens = [e for e in entries if e["path"].startswith("/v1/token")]
    if tokens:
        lines.append("  token requests: %d" % len(tokens))
    if not analytics and not activities:
        lines.append("  nothing arrived")
    return lines


def downloads(entries):
    lines = ["Package requests:"]
    for entry in entries:
        if not entry["path"].startswith("/packages/"):
            continue
        headers = entry.get("headers", {})
        asked = headers.get("Range", "whole file")
        if "If-Range" in headers:
            asked += ", If-Range " + headers["If-Range"]
        note = "  <- cut off by the services" if entry.get("cut") else ""
        lines.append("  %-4s %-32s %-44s -> %s, %d bytes%s" % (
            entry["verb"], entry["path"].split("?")[0], asked, entry["status"], entry["bytesSent"], note))
    if len(lines) == 1:
        lines.append("  none")
    lines.extend(resumptions(entries))
    return lines


def resumptions(entries):
    """For each answer the services cut off: the request for the same file that followed it."""
    lines = []
    for number, entry in enumerate(entries):
        if not entry.get("cut"):
            continue
        path = entry["path"].split("?")[0]
        later = [e for e in entries[number + 1:] if e["path"].split("?")[0] == path]
        wanted = later[0].get("headers", {}).get("Range", "") if later else ""
        first = re.match(r"bytes=(\d+)-", wanted)
        if first:
            start = int(first.group(1))
            lines.append("  %s was cut after %d bytes; the next request for it asked for bytes %d on" % (
                path, entry["bytesSent"], start))
        else:
            lines.append("  %s was cut after %d bytes; it was not resumed" % (path, entry["bytesSent"]))
    return lines


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if argv else 2
    sections = argv[1:] or ["telemetry", "downloads"]
    makers = {"telemetry": telemetry, "downloads": downloads}
    unknown = [s for s in sections if s not in makers]
    if unknown:
        print("unknown section: " + ", ".join(unknown), file=sys.stderr)
        return 2
    try:
        entries = read_record(argv[0])
    except (OSError, ValueError) as error:
        print("cannot read %s: %s" % (argv[0], error), file=sys.stderr)
        return 1
    for section in sections:
        print("\n".join(makers[section](entries)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

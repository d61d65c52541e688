#!/usr/bin/env python3
"""Reads back the reports a whole test run's GoogleTest processes wrote (scripts/gtest-run.sh).

  gtest-reports.py check REPORTS TARGET EXECUTABLE [ARGUMENTS...]
      Fails unless the run's reports of TARGET (REPORTS/TARGET.*.xml, one per shard) ran each
      case the executable itself lists (EXECUTABLE --gtest_list_tests ARGUMENTS) exactly once.
      A shard lost from the registration, two shards given one index, or a case that ran in
      none all show here, whatever each shard said of itself; a suite registered whole is
      checked against its one report. An executable that lists no case fails. A GTEST_FILTER,
      GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX, GTEST_SHARD_STATUS_FILE or GTEST_REPEAT in the
      environment fails the check: the filter would narrow the listing as it narrowed the
      shards, and no process of a run takes any of them from its caller (scripts/gtest-run.sh).

  gtest-reports.py skipped REPORTS
      Names every case the reports say skipped, with its reason: a shard that ran one is still
      "passed", so the run's summary must say it.
"""

import glob
import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def listed_cases(command):
    """The cases the executable would run, in its own words; None when it fails to list them."""
    done = subprocess.run(command + ["--gtest_list_tests"], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        print(f"{os.path.basename(command[0])} --gtest_list_tests failed ({done.returncode}):")
        print(done.stdout + done.stderr)
        return None
    cases = []
    suite = None
    for line in done.stdout.splitlines():
        text = line.split("  #", 1)[0].rstrip()
        if not text:
            continue
        if line.startswith("  ") and not line.startswith("   "):
            if suite is not None:
                cases.append(suite + "." + text.strip())
        elif not line.startswith(" ") and text.endswith("."):
            suite = text[:-1]
        else:
            suite = None  # anything else the program printed
    # Disabled cases are listed but run only when asked for.
    return [c for c in cases if not any(part.startswith("DISABLED_") for part in c.split("."))]


def report_cases(path):
    """(name, result, message) of each case a report says ran; None when it cannot be read."""
    try:
        root = ElementTree.parse(path).getroot()
    except (ElementTree.ParseError, OSError) as error:
        print(f"{path}: unreadable report: {error}")
        return None
    cases = []
    for case in root.iter("testcase"):
        name = case.get("name", "")
        if not name or case.get("status") != "run":
            continue
        skipped = case.find("skipped")
        message = ""
        if skipped is not None:
            # "file:line\nreason": the reason, then where it was said.
            location, _, reason = skipped.get("message", "").partition("\n")
            message = " ".join(reason.split()) or "(no reason given)"
            message += f" [{location}]" if location else ""
        cases.append((case.get("classname", "") + "." + name, case.get("result", ""), message))
    return cases


def target_reports(reports, target):
    return sorted(glob.glob(os.path.join(glob.escape(reports), glob.escape(target) + ".*.xml")))


# The variables scripts/gtest-run.sh refuses, as it refuses them.
INHERITED = ("GTEST_FILTER", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_REPEAT")


def check(reports, target, command):
    for variable in INHERITED:
        if variable in os.environ:
            print(f"{target}: {variable} is set in the environment ('{os.environ[variable]}'): the listing the")
            print("  reports are checked against, or the processes that wrote them, did not run as a run runs")
            print("  (scripts/gtest-run.sh refuses it). Unset it.")
            return 1
    listed = listed_cases(command)
    if listed is None:
        return 1
    if not listed:
        print(f"{target}: {os.path.basename(command[0])} lists no case to run ({' '.join(command[1:])})")
        return 1
    ran = {}
    files = target_reports(reports, target)
    for path in files:
        cases = report_cases(path)
        if cases is None:
            return 1
        for name, _, _ in cases:
            ran.setdefault(name, []).append(os.path.basename(path))
    missing = [c for c in listed if c not in ran]
    twice = {c: where for c, where in ran.items() if len(where) > 1}
    listed_set = set(listed)
    unlisted = sorted(c for c in ran if c not in listed_set)
    if not missing and not twice and not unlisted:
        print(f"{target}: each of its {len(listed)} cases ran once in {len(files)} reports")
        return 0
    print(f"{target}: its reports ({len(files)} in {reports}) do not run each of its {len(listed)} cases once")
    for name in missing:
        print(f"  ran in no report: {name}")
    for name, where in sorted(twice.items()):
        print(f"  ran {len(where)} times: {name} ({', '.join(where)})")
    for name in unlisted:
        print(f"  ran but not listed by the executable: {name}")
    return 1


def skipped(reports):
    lines = []
    for path in sorted(glob.glob(os.path.join(glob.escape(reports), "*.xml"))):
        target = os.path.basename(path).split(".", 1)[0]
        for name, result, message in report_cases(path) or []:
            if result == "skipped":
                lines.append(f"  {target}  {name}: {message}")
    if lines:
        print(f"Cases that skipped in the shards and whole suites ({len(lines)}):")
        print("\n".join(sorted(lines)))
    return 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "check":
        return check(argv[2], argv[3], argv[4:])
    if len(argv) == 3 and argv[1] == "skipped":
        return skipped(argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""The person's web browser, for the end-to-end test: opened with the demo
site's authorize page, it signs in there as the demo user and allows the
request, and follows the site back to the program's loopback address.

    browser_stand_in.py URL LOG

Everything it does goes to LOG; its last line is "returned: <status>" once
the program's listener has answered."""

import html
import re
import sys
import urllib.parse
import urllib.request

URL, LOG = sys.argv[1:3]


def main(log):
    print(f"opened {URL}", file=log, flush=True)
    with urllib.request.urlopen(URL, timeout=30) as answer:
        page = answer.read().decode("utf-8")
    action = re.search(r'<form method=post action="([^"]*)"', page)
    if not action:
        raise SystemExit(f"no sign-in form on the page: {page[:500]}")
    fields = {html.unescape(k): html.unescape(v)
              for k, v in re.findall(r'<input type=hidden name="([^"]*)" value="([^"]*)">', page)}
    fields.update(identifier="demo", password="demo-password")
    body = urllib.parse.urlencode(fields).encode("ascii")
    # The site answers with a redirect to the loopback address, which a
    # browser follows with a GET.
    with urllib.request.urlopen(urllib.parse.urljoin(URL, html.unescape(action.group(1))), body, timeout=30) as back:
        print(f"returned: {back.status} from {back.geturl().split('?')[0]}", file=log, flush=True)


if __name__ == "__main__":
    with open(LOG, "a") as log:
        try:
            main(log)
        except Exception as e:  # the test reads the log
            print(f"failed: {e!r}", file=log, flush=True)

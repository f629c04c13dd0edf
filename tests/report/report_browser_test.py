#!/usr/bin/env python3
"""The page that `ctrlscope-cli report` writes, opened in a real browser (headless Chromium).

The saved lists are the test prefix's own (`list --check --json`, run here through Wine),
edited into several machines: another computer, a control removed, one broken, one marked
safe for scripting without a kill bit (and named as an attack would name it), one saved as
PowerShell saves it (UTF-16). Then:
  - a file that isn't a list ends report with 1, naming it, and no page is written;
  - --dump-dom: a column per machine, the right cell for each control, the hostile name as text;
  - with scripting off: the matrix's rows that differ or have a problem are still there;
  - through chromedriver (WebDriver on localhost): no console error and no request but the
    page's own (read from the browser's own logs), which a page whose policy blocks a request
    and one without the policy show the logs do catch; the filter and "only problems" hide rows;
    a machine's column sorts; printed, the filter box is gone and every part open;
  - a screenshot of the page (--screenshot), written where --screenshot-to says.
Every wait is for an effect, bounded; nothing sleeps a fixed time.

Usage: report_browser_test.py WINE_RUN CLI WORK_DIR [--screenshot-to PNG]
       report_browser_test.py --load-time PAGE.html   (prints the page's load in milliseconds)
"""
import html.parser
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
SCRIPTABLE = "safe for scripting without a kill bit"
HOSTILE = "<img src=x onerror=document.title='pwned'>"
HOSTILE_CLSID = "{0BADC0DE-0000-4000-8000-00000000F00D}"
BROWSER_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-extensions",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-default-apps", "--metrics-recording-only", "--no-default-browser-check"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)
    return condition


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_cli(wine_run, cli, arguments, timeout=240):
    return subprocess.run([wine_run, cli] + arguments, capture_output=True, timeout=timeout)


# --- the lists -------------------------------------------------------------------------------

def state(row):
    """A cell's words, as the page must show them (worked out here, not by the program)."""
    words = [str(w) for w in row.get("problems") or []]
    scriptable = not row.get("killBit") and row.get("safeForScripting") is True
    if scriptable:
        words.append(SCRIPTABLE)
    if words:
        return "; ".join(words)
    return row.get("status") or "unchecked"


def make_lists(wine_run, cli, folder):
    """Four machines edited from this prefix's own list, and their expected cells."""
    run = run_cli(wine_run, cli, ["list", "--check", "--json", "--quiet"])
    if not check(run.returncode in (0, 3), "list --check --json ran: %d %s" % (run.returncode, run.stderr[-500:])):
        sys.exit(1)
    original = json.loads(run.stdout.decode("utf-8"))
    controls = original["controls"]
    if not check(len(controls) >= 3, "the prefix lists at least three controls (%d)" % len(controls)):
        sys.exit(1)
    machines = {}

    def machine(name, edit, utf16=False):
        document = json.loads(json.dumps(original))
        document["computer"] = name
        edit(document["controls"])
        text = json.dumps(document, indent=2, ensure_ascii=False)
        path = os.path.join(folder, name + ".json")
        with open(path, "wb") as f:
            f.write(b"\xff\xfe" + text.encode("utf-16-le") if utf16 else text.encode("utf-8"))
        machines[name] = document

    removed = controls[0]["clsid"]
    broken = controls[1]["clsid"]
    marked = controls[2]["clsid"]

    def remove(rows):
        rows[:] = [r for r in rows if r["clsid"] != removed]

    def break_one(rows):
        for r in rows:
            if r["clsid"] == broken:
                r["status"], r["problems"] = "error", ["library", "dependency"]

    def mark_one(rows):
        for r in rows:
            if r["clsid"] == marked:
                r["safeForScripting"], r["killBit"] = True, False
                hostile = json.loads(json.dumps(r))
        hostile["clsid"], hostile["name"] = HOSTILE_CLSID, HOSTILE
        rows.append(hostile)

    machine("PC-ALPHA", lambda rows: None)
    machine("PC-BETA", remove, utf16=True)
    machine("PC-GAMMA", break_one)
    machine("PC-DELTA", mark_one)
    return machines, {"removed": removed, "broken": broken, "marked": marked, "hostile": HOSTILE_CLSID}


# --- reading a dumped DOM --------------------------------------------------------------------

class Table(html.parser.HTMLParser):
    """The rows of one table (by id) of a document: each row's data-clsid, data-view and cell texts;
    also every element's tag seen anywhere."""

    def __init__(self, table_id):
        super().__init__(convert_charrefs=True)
        self.table_id, self.depth, self.inside = table_id, 0, False
        self.head, self.rows, self.cell, self.row, self.tags = [], [], None, None, []
        self.in_head = False
        self.machine_headers = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        self.tags.append((tag, attrs))
        if tag == "table" and attrs.get("id") == self.table_id:
            self.inside = True
        if not self.inside:
            return
        if tag == "thead":
            self.in_head = True
        if tag == "tr" and not self.in_head:
            self.row = {"clsid": attrs.get("data-clsid"), "view": attrs.get("data-view"), "cells": []}
        if tag in ("td", "th"):
            self.cell = []
            if self.in_head and "machine" in (attrs.get("class") or "").split():
                self.machine_headers += 1

    def handle_endtag(self, tag):
        if not self.inside:
            return
        if tag in ("td", "th") and self.cell is not None:
            text = "".join(self.cell).strip()
            (self.head if self.in_head else self.row["cells"]).append(text)
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.rows.append(self.row)
            self.row = None
        elif tag == "thead":
            self.in_head = False
        elif tag == "table":
            self.inside = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell.append(data)


def dump_dom(page):
    done = subprocess.run([CHROMIUM] + BROWSER_FLAGS + ["--dump-dom", "file://" + os.path.abspath(page)],
                          capture_output=True, timeout=90)
    check(done.returncode == 0, "chromium --dump-dom ran (%d): %s" % (done.returncode, done.stderr[-400:]))
    return done.stdout.decode("utf-8")


def dom_without_scripting(page):
    """The document as the browser built it with scripting off. --dump-dom reads the document with
    a script of its own, which that setting stops too; the DevTools protocol's DOM domain does not."""
    driver = Driver(["--blink-settings=scriptEnabled=false"])
    try:
        driver.open("file://" + os.path.abspath(page))
        check(driver.script("return document.body.dataset.drawn;") is None, "with scripting off the page's script didn't run")
        root = driver.command("POST", "/goog/cdp/execute", {"cmd": "DOM.getDocument", "params": {"depth": 0}})
        return driver.command("POST", "/goog/cdp/execute",
                              {"cmd": "DOM.getOuterHTML", "params": {"nodeId": root["root"]["nodeId"]}})["outerHTML"]
    finally:
        driver.close()


def with_problems(machines):
    """The controls that have a problem, or are marked safe without a kill bit, on some machine."""
    return {r["clsid"].upper() for m in machines.values() for r in m["controls"]
            if r.get("problems") or (r.get("safeForScripting") is True and not r.get("killBit"))}


def differing(machines):
    """The controls whose state, name or server is not the same on every machine."""
    seen = {}
    for m in machines.values():
        for r in m["controls"]:
            seen.setdefault(r["clsid"].upper(), set()).add((state(r), r.get("name"), r.get("serverExpanded")))
    return {c for c, kinds in seen.items()
            if len(kinds) > 1 or any(c not in {r["clsid"].upper() for r in m["controls"]} for m in machines.values())}


def expected_cells(machines, columns, clsid):
    cells = []
    for name in columns:
        rows = [r for r in machines[name]["controls"] if r["clsid"].upper() == clsid.upper()]
        cells.append(state(rows[0]) if rows else "not there")
    return cells


def check_matrix(table, machines, columns, which):
    """Each row of the table holds the state of its control on each machine, in its column."""
    check(table.machine_headers == len(columns), "%s: a column per machine (%d of %d)"
          % (which, table.machine_headers, len(columns)))
    check([h.split(" (")[0] for h in table.head[4:]] == columns, "%s: the machines' columns %s" % (which, table.head[4:]))
    for row in table.rows:
        want = expected_cells(machines, columns, row["clsid"])
        got = row["cells"][4:]
        check(got == want, "%s: %s's cells are %s, not %s" % (which, row["clsid"], got, want))
    return len(table.rows)


# --- WebDriver -------------------------------------------------------------------------------

class Driver:
    """chromedriver on a port of localhost, and one session of headless Chromium."""

    def __init__(self, flags=()):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.process = subprocess.Popen([CHROMEDRIVER, "--port=%d" % self.port, "--allowed-ips=127.0.0.1"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d" % self.port
        wait_for(lambda: self.ready(), 30, "chromedriver answers")
        capabilities = {"browserName": "chrome", "goog:loggingPrefs": {"browser": "ALL", "performance": "ALL"},
                        "goog:chromeOptions": {"binary": CHROMIUM, "args": BROWSER_FLAGS + ["--window-size=1280,1000"] + list(flags)}}
        answer = self.call("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
        self.session = answer["sessionId"]

    def ready(self):
        try:
            return self.call("GET", "/status", timeout=2)["ready"]
        except OSError:
            return False

    def call(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=timeout) as response:
            return json.loads(response.read().decode())["value"]

    def command(self, method, path, body=None):
        return self.call(method, "/session/%s%s" % (self.session, path), body)

    def open(self, url):
        self.command("POST", "/url", {"url": url})

    def script(self, source, *arguments):
        return self.command("POST", "/execute/sync", {"script": source, "args": list(arguments)})

    def find(self, selector):
        found = self.command("POST", "/element", {"using": "css selector", "value": selector})
        return list(found.values())[0]

    def click(self, selector):
        self.command("POST", "/element/%s/click" % self.find(selector), {})

    def type(self, selector, text):
        self.command("POST", "/element/%s/value" % self.find(selector), {"text": text})

    def clear(self, selector):
        self.command("POST", "/element/%s/clear" % self.find(selector), {})

    def log(self, kind):
        return self.command("POST", "/se/log", {"type": kind})

    def close(self):
        try:
            self.call("DELETE", "/session/" + self.session, timeout=20)
        finally:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    check(False, "waited %d s for: %s" % (seconds, what))
    return None


def requests(performance_log):
    """The URLs that the page asked for, from the DevTools protocol's network events, and of those
    the ones that the browser blocked before they left (by what: "csp", ...)."""
    urls, blocked, ids = [], {}, {}
    for entry in performance_log:
        message = json.loads(entry["message"])["message"]
        params = message.get("params", {})
        if message.get("method") == "Network.requestWillBeSent":
            urls.append(params["request"]["url"])
            ids[params["requestId"]] = params["request"]["url"]
        elif message.get("method") == "Network.loadingFailed" and params.get("blockedReason"):
            blocked[ids.get(params["requestId"], "?")] = params["blockedReason"]
    return urls, blocked


def rows_shown(driver):
    return driver.script("return document.querySelectorAll('#matrix tbody tr').length;")


def check_in_browser(driver, page, machines, ids):
    url = "file://" + os.path.abspath(page)
    driver.log("browser"), driver.log("performance")  # what came before
    driver.open(url)
    wait_for(lambda: driver.script("return document.body.dataset.drawn === 'true';"), 30, "the matrix drawn")
    console = driver.log("browser")
    check([e for e in console if e["level"] == "SEVERE"] == [], "no console error: %s" % console)
    asked, _ = requests(driver.log("performance"))
    check(asked and all(u == url for u in asked), "no request but the page's own: %s" % asked)
    check(driver.script("return document.title;") != "pwned", "the hostile name's handler never ran")
    check(driver.script("return document.querySelectorAll('img').length;") == 0, "the hostile name made no element")
    names = driver.script("return Array.from(document.querySelectorAll('#matrix tbody th.name'))"
                          ".map(function (t) { return t.firstChild.textContent; });")
    check(HOSTILE in names, "the hostile name is a row's text: %s" % names[:5])

    total = rows_shown(driver)
    broken_name = next(r["name"] for r in machines["PC-GAMMA"]["controls"] if r["clsid"] == ids["broken"])
    driver.type("#filter", ids["broken"].lower())
    check(wait_for(lambda: rows_shown(driver) == 1, 10, "the filter leaves one row"), "the filter by CLSID")
    check(driver.script("return document.querySelector('#matrix tbody tr').dataset.clsid;") == ids["broken"],
          "the row left is %s (%s)" % (ids["broken"], broken_name))
    driver.clear("#filter")
    driver.script("var f = document.getElementById('filter'); f.dispatchEvent(new Event('input'));")
    wait_for(lambda: rows_shown(driver) == total, 10, "every row back without a filter")
    driver.click("#only-problems")
    problems = len(with_problems(machines))
    check(wait_for(lambda: rows_shown(driver) == problems, 10, "only problems"),
          "only problems shows %d rows, not %d" % (rows_shown(driver), problems))
    driver.click("#only-problems")
    wait_for(lambda: rows_shown(driver) == total, 10, "every row back")
    columns = driver.script("return Array.from(document.querySelectorAll('#matrix thead th.machine'))"
                            ".map(function (t) { return t.textContent; });")
    gamma = next(i for i, c in enumerate(columns) if c.startswith("PC-GAMMA"))
    driver.click("#matrix thead th.machine:nth-of-type(%d) button" % (gamma + 5))
    first = wait_for(lambda: driver.script(
        "var r = document.querySelector('#matrix tbody tr');"
        "return document.querySelector('#matrix thead th.machine[aria-sort=ascending]') &&"
        " r.querySelector('td[data-machine=\"' + arguments[0] + '\"]').className;", gamma),
        10, "sorted by PC-GAMMA's column")
    check(first == "s-problem", "sorted by PC-GAMMA's column, a problem of it comes first (%s)" % first)

    # Printed: no filter box, every part opened, every row of the filter's choice drawn.
    driver.command("POST", "/goog/cdp/execute", {"cmd": "Emulation.setEmulatedMedia", "params": {"media": "print"}})
    driver.script("window.dispatchEvent(new Event('beforeprint'));")
    printed = driver.script("return [getComputedStyle(document.getElementById('tools')).display,"
                            " document.querySelectorAll('details:not([open])').length,"
                            " document.querySelectorAll('#matrix tbody tr').length];")
    check(printed == ["none", 0, total], "printed: no filter, every part open, every row (%s)" % printed)
    driver.script("window.dispatchEvent(new Event('afterprint'));")
    driver.command("POST", "/goog/cdp/execute", {"cmd": "Emulation.setEmulatedMedia", "params": {"media": ""}})


def check_logs_catch_requests(driver, page, folder):
    """A request in a page: blocked by the policy, the console says so; without the policy, the
    network log sees it. So the checks above can fail."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    probe = '<img src="http://127.0.0.1:9/fetched.png" alt="">'
    blocked = os.path.join(folder, "blocked.html")
    with open(blocked, "w", encoding="utf-8") as f:
        f.write(text.replace("<body>\n", "<body>\n" + probe + "\n", 1))
    unguarded = os.path.join(folder, "unguarded.html")
    with open(unguarded, "w", encoding="utf-8") as f:
        head = text.index("<meta http-equiv=\"Content-Security-Policy\"")
        f.write(text[:head] + text[text.index(">", head) + 1:].replace("<body>\n", "<body>\n" + probe + "\n", 1))
    driver.log("browser"), driver.log("performance")
    driver.open("file://" + blocked)
    wait_for(lambda: driver.script("return document.readyState === 'complete';"), 30, "the blocked page loaded")
    console = driver.log("browser")
    check(any("Content Security Policy" in e["message"] and "fetched.png" in e["message"] for e in console),
          "the console says the policy refused the request: %s" % console)
    asked, blocked = requests(driver.log("performance"))
    probe_url = "http://127.0.0.1:9/fetched.png"
    check(blocked.get(probe_url) == "csp", "the network log has the request blocked by the policy: %s %s" % (asked, blocked))
    driver.open("file://" + unguarded)
    wait_for(lambda: driver.script("return document.readyState === 'complete';"), 30, "the unguarded page loaded")
    asked, blocked = requests(driver.log("performance"))
    check(probe_url in asked and probe_url not in blocked, "without the policy the network log sees the request go")


def load_time(page):
    """The page opened in headless Chromium until its matrix is drawn, in milliseconds; the
    console must stay free of errors and nothing but the page be asked for here too."""
    driver = Driver()
    try:
        url = "file://" + os.path.abspath(page)
        driver.log("browser"), driver.log("performance")
        driver.open(url)
        wait_for(lambda: driver.script("return document.body && document.body.dataset.drawn === 'true';"), 120,
                 "the matrix drawn")
        loaded = driver.script("var n = performance.getEntriesByType('navigation')[0];"
                               "return n.loadEventEnd > 0 ? n.loadEventEnd : performance.now();")
        console = driver.log("browser")
        check([e for e in console if e["level"] == "SEVERE"] == [], "no console error: %s" % console)
        asked, _ = requests(driver.log("performance"))
        check(all(u == url for u in asked), "no request but the page's own: %s" % asked)
        return loaded
    finally:
        driver.close()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--load-time":
        print("%.0f ms" % load_time(sys.argv[2]))
        return 0 if not failures else 1
    wine_run, cli, work = sys.argv[1:4]
    screenshot_to = sys.argv[sys.argv.index("--screenshot-to") + 1] if "--screenshot-to" in sys.argv else None
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    folder = os.path.join(work, "lists")
    os.makedirs(folder)
    machines, ids = make_lists(wine_run, cli, folder)
    columns = sorted(machines, key=str.lower)
    page = os.path.join(work, "fleet.html")

    with open(os.path.join(folder, "notes.json"), "w") as f:
        f.write("these are notes, not a list\n")
    run = run_cli(wine_run, cli, ["report", windows_path(folder) + "\\*.json", "--output", windows_path(page)])
    check(run.returncode == 1 and b"notes.json: not JSON" in run.stderr,
          "a file that isn't a list: exit 1 naming it (%d, %s)" % (run.returncode, run.stderr))
    check(not os.path.exists(page), "and no page written")
    os.remove(os.path.join(folder, "notes.json"))

    run = run_cli(wine_run, cli, ["report", windows_path(folder) + "\\PC-*.json", "--output", windows_path(page),
                                  "--title", "Four machines of the test prefix"])
    check(run.returncode == 3, "the report of a fleet with a broken control exits 3 (%d, %s)" % (run.returncode, run.stderr))
    if not os.path.exists(page):
        return 1

    dom = dump_dom(page)
    table = Table("matrix")
    table.feed(dom)
    drawn = check_matrix(table, machines, columns, "drawn")
    every = {r["clsid"].upper() for m in machines.values() for r in m["controls"]}
    check(drawn == min(len(every), 100), "the first page of rows drawn (%d of %d)" % (drawn, len(every)))
    check(not any(tag == "img" for tag, _ in table.tags), "no img element in the dumped DOM")
    check(HOSTILE in dom.replace("&lt;", "<").replace("&gt;", ">").replace("&#39;", "'"), "the hostile name as text")

    quiet = Table("static-matrix")
    quiet.feed(dom_without_scripting(page))
    shown = check_matrix(quiet, machines, columns, "with scripting off")
    wanted = differing(machines) | with_problems(machines)
    check({ids["removed"], ids["broken"], ids["marked"], ids["hostile"]} <= wanted, "the edits made rows that differ")
    check({r["clsid"].upper() for r in quiet.rows} == wanted and shown == len(wanted),
          "with scripting off, the rows that differ or have a problem: %s" % [r["clsid"] for r in quiet.rows])
    check(not any(tag == "img" for tag, _ in quiet.tags), "no img element with scripting off either")

    driver = Driver()
    try:
        check_in_browser(driver, page, machines, ids)
        check_logs_catch_requests(driver, page, work)
    finally:
        driver.close()

    shot = os.path.join(work, "report.png")
    done = subprocess.run([CHROMIUM] + BROWSER_FLAGS + ["--hide-scrollbars", "--window-size=1200,850",
                                                         "--screenshot=" + shot, "file://" + page],
                          capture_output=True, timeout=90)
    check(done.returncode == 0 and os.path.getsize(shot) > 10000, "the screenshot taken")
    if screenshot_to:
        shutil.copyfile(shot, screenshot_to)

    print("%d machines, %d rows drawn, %d static; %d failures" % (len(columns), drawn, shown, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

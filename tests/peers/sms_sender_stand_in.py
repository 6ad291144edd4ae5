#!/usr/bin/python3
"""Stand-in of the suite's SMS sender (smsserver.exe): tests copy it under that name into the SMS
application folder. Called as "smsserver.exe TOPLUSMS_SILENT <request file name>", it reads what the
file "stand-in-mode.txt" beside it says:

  ok            writes SMS/smsok.txt
  error <text>  writes SMS/smserror.txt with "DESCRIPTION=<text>"
  silent        writes nothing
  hang          starts a child that sleeps and sleeps itself, for ever; both process ids go to
                "stand-in-pids.txt"

Before that it writes its arguments and the request file's bytes (hex) to "stand-in-call.json".
"""
import json
import os
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sms = os.path.join(here, "SMS")
with open(os.path.join(here, "stand-in-mode.txt"), encoding="utf-8") as f:
    mode = f.read().strip()
request = os.path.join(sms, sys.argv[2]) if len(sys.argv) > 2 else ""
content = open(request, "rb").read().hex() if os.path.isfile(request) else None
with open(os.path.join(here, "stand-in-call.json.tmp"), "w", encoding="utf-8") as f:
    json.dump({"argv": sys.argv[1:], "request_hex": content, "cwd": os.getcwd()}, f)
os.replace(os.path.join(here, "stand-in-call.json.tmp"), os.path.join(here, "stand-in-call.json"))

if mode == "ok":
    open(os.path.join(sms, "smsok.txt"), "w").write("OK")
elif mode.startswith("error"):
    open(os.path.join(sms, "smserror.txt"), "w", encoding="cp1254").write(
        "CODE=17\r\nDESCRIPTION=" + mode[6:] + "\r\n")
elif mode == "hang":
    child = subprocess.Popen(["/bin/sleep", "600"])
    with open(os.path.join(here, "stand-in-pids.txt"), "w") as f:
        f.write("%d %d" % (os.getpid(), child.pid))
    while True:
        time.sleep(1)

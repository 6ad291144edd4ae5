#!/usr/bin/python3
"""Speed peer of the SOAP benchmark: zeep, with a client built from the service's WSDL, calls UserAliases
on a URL a number of times in this one process, touches every value of each reply and prints, as JSON,
each call's time and minor page faults and the peak memory:
{"calls": [{"ms": ..., "minflt": ...}, ...], "fresh_peak_kib": ..., "peak_kib": ..., "checksum": ...}

Usage: zeep_client.py <wsdl file> <url> <calls> <items expected>
"""
import datetime
import json
import resource
import sys
import time

from zeep import Client

FIELDS = ("ServiceType", "ServiceTypeEnumValue", "AliasType", "AliasTypeEnumValue", "Identifier", "Title", "Type",
          "FirstCreateDate", "AccountType", "Alias", "AliasCreateDate")


def touch(value):
    if value is None:
        return 0
    if isinstance(value, str):
        return len(value)
    if isinstance(value, datetime.datetime):
        return value.toordinal()
    return int(value)


def peak_kib():
    """VmHWM: ru_maxrss would hold the peak of the process that started this one."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    wsdl, url, calls, expected = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    client = Client(wsdl)
    binding = next(iter(client.wsdl.bindings))
    service = client.create_service(binding, url)
    results, checksum, fresh_peak = [], 0, 0
    for _ in range(calls):
        faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
        start = time.perf_counter()
        reply = service.UserAliases(Identifier="count:%d" % expected)
        checksum += touch(reply.Status) + touch(reply.StatusEnumValue) + touch(reply.TraceId)
        aliases = reply.Aliases.UserAlias if reply.Aliases is not None else []
        for alias in aliases:
            for field in FIELDS:
                checksum += touch(alias[field])
        items = len(aliases)
        del reply, aliases
        ms = (time.perf_counter() - start) * 1000
        if items != expected:
            sys.exit("zeep read %d items, not %d" % (items, expected))
        results.append({"ms": ms, "minflt": resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults})
        fresh_peak = fresh_peak or peak_kib()
    print(json.dumps({"calls": results, "fresh_peak_kib": fresh_peak, "peak_kib": peak_kib(), "checksum": checksum}))


if __name__ == "__main__":
    main()

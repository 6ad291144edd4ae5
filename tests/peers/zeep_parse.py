#!/usr/bin/python3
"""Speed peer of the SOAP benchmark: zeep reads a saved reply of one operation, with the client built
from the service's WSDL. Prints {"min_ms": ..., "median_ms": ..., "items": ...} on stdout.

Usage: zeep_parse.py <wsdl url> <operation> <reply file> [rounds]
"""
import json
import statistics
import sys
import time

from zeep import Client
from zeep.loader import parse_xml


def main():
    wsdl, operation_name, path = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    client = Client(wsdl)
    binding = next(iter(client.wsdl.bindings.values()))
    operation = binding.get(operation_name)
    with open(path, "rb") as f:
        content = f.read()
    times, items = [], 0
    for _ in range(rounds):
        start = time.perf_counter()
        document = parse_xml(content, client.transport, settings=client.settings)
        result = operation.process_reply(document) if False else operation.output.deserialize(document)
        times.append((time.perf_counter() - start) * 1000)
        aliases = result["Aliases"] if isinstance(result, dict) or hasattr(result, "__getitem__") else None
        items = len(aliases["UserAlias"]) if aliases is not None else 0
    print(json.dumps({"min_ms": min(times), "median_ms": statistics.median(times), "items": items}))


if __name__ == "__main__":
    main()

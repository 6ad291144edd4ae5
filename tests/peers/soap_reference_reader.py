#!/usr/bin/python3
"""Reads SOAP replies the way two reference stacks do, for the tests to compare the runtime's reading with:
lxml parses each reply's bytes and validates the body's elements against the contract's schemas, and zeep
reads the reply as the named operation's answer under the contract (a WSDL).

Usage: soap_reference_reader.py [<wsdl file>] < cases.json > verdicts.json
cases.json: [{"body": <the HTTP body, base64>, "operation": <name, or "" to leave zeep out>, "result": <in a wrapped reply the result element's name, else "">}, ...]. Without a WSDL only lxml's
parsing is asked.
verdicts.json, one per case: {"lxml": null or lxml's error, "zeep": the value of the result element as zeep
read it (leniently where its strict reading refused), "zeep_error": null or the error of zeep's strict
reading}. Values are made comparable: numbers and Booleans as their XML texts, bytes as base64,
UTC times with "Z"; members that are None, empty texts and empty lists are left out (an absent member).
"""
import base64
import datetime
import decimal
import json
import os
import sys
import tempfile

from lxml import etree

XS = "http://www.w3.org/2001/XMLSchema"
WSDL = "http://schemas.xmlsoap.org/wsdl/"
BODY_NAMES = ("{http://schemas.xmlsoap.org/soap/envelope/}Body", "{http://www.w3.org/2003/05/soap-envelope}Body")


def schema_of(wsdl_path, folder):
    """One XMLSchema over every schema of the WSDL's types: each written to a file, imports pointed at them."""
    tree = etree.parse(wsdl_path)
    schemas = tree.findall("{%s}types/{%s}schema" % (WSDL, XS))
    files = {}
    for i, schema in enumerate(schemas):
        files[schema.get("targetNamespace")] = os.path.join(folder, "s%d.xsd" % i)
    for schema in schemas:
        for imp in schema.findall("{%s}import" % XS):
            imp.set("schemaLocation", files[imp.get("namespace")])
        with open(files[schema.get("targetNamespace")], "wb") as f:
            f.write(etree.tostring(schema))
    root = etree.Element("{%s}schema" % XS, nsmap={"xs": XS})
    root.set("targetNamespace", "urn:reference-reader")
    for ns, path in files.items():
        etree.SubElement(root, "{%s}import" % XS, namespace=ns, schemaLocation=path)
    return etree.XMLSchema(etree.ElementTree(root))


def lxml_verdict(body, schema):
    parser = etree.XMLParser(resolve_entities=False, no_network=True, huge_tree=False)
    try:
        document = etree.fromstring(body, parser)
    except etree.XMLSyntaxError as e:
        return "not well-formed: %s" % e
    if schema is None:
        return None
    for body_element in document:
        if body_element.tag not in BODY_NAMES:
            continue
        for part in body_element:
            if not isinstance(part.tag, str):
                continue
            if not schema.validate(etree.ElementTree(part)):
                return "invalid: %s" % schema.error_log.last_error.message
    return None


def comparable(value):
    if value is None:
        return None
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        text = repr(value)
        return text[:-2] if text.endswith(".0") else text
    if isinstance(value, decimal.Decimal):
        return str(value)
    if isinstance(value, (datetime.datetime, datetime.time)):
        text = value.isoformat()
        return text[:-6] + "Z" if text.endswith("+00:00") else text
    if isinstance(value, datetime.date):
        return value.isoformat()
    if isinstance(value, bytes):
        return base64.b64encode(value).decode("ascii")
    if isinstance(value, str):
        return value if value != "" else None
    if isinstance(value, (list, tuple)):
        return [comparable(v) for v in value]
    if isinstance(value, dict):
        result = {}
        for key, item in value.items():
            item = comparable(item)
            if item is not None and item != []:
                result[key] = item
        return result
    return str(value)


def zeep_read(client, case, body):
    """The value of the reply's result element as zeep reads it: the body part's value, and in a wrapped
    reply the named result within it (a call through zeep's service would also unwrap a value of one member:
    not here)."""
    from zeep.helpers import serialize_object
    from zeep.loader import parse_xml
    binding = next(iter(client.wsdl.bindings.values()))
    operation = binding.get(case["operation"])
    document = parse_xml(body, client.transport, settings=client.settings)
    output = operation.output
    # A Fault among the body's entries is raised, as zeep's processing of a reply does.
    if document.find("soap-env:Body/soap-env:Fault", namespaces=output.nsmap) is not None:
        binding.process_error(document, operation)
    # One part, an element: what zeep parses is that element's value.
    value = output._deserialize_body(document.find("soap-env:Body", namespaces=output.nsmap))["body"]
    if value is not None and case.get("result"):
        value = value[case["result"]]
    return comparable(serialize_object(value, dict))


def zeep_verdict(clients, case, body):
    """What zeep reads; where its strict reading refuses the reply, what it reads leniently, with the
    strict error."""
    try:
        return zeep_read(clients[0], case, body), None
    except Exception as e:  # zeep's own errors and lxml's beneath them alike
        error = "%s: %s" % (type(e).__name__, e)
    try:
        return zeep_read(clients[1], case, body), error
    except Exception as e:
        return None, "%s; leniently %s: %s" % (error, type(e).__name__, e)


def main():
    wsdl = sys.argv[1] if len(sys.argv) > 1 else None
    cases = json.load(sys.stdin)
    clients = schema = None
    with tempfile.TemporaryDirectory() as folder:
        if wsdl:
            from zeep import Client, Settings
            clients = (Client(wsdl), Client(wsdl, settings=Settings(strict=False)))
            schema = schema_of(wsdl, folder)
        verdicts = []
        for case in cases:
            body = base64.b64decode(case["body"])
            verdict = {"lxml": lxml_verdict(body, schema), "zeep": None, "zeep_error": None}
            if clients is not None and case.get("operation"):
                verdict["zeep"], verdict["zeep_error"] = zeep_verdict(clients, case, body)
            verdicts.append(verdict)
    json.dump(verdicts, sys.stdout)


if __name__ == "__main__":
    main()

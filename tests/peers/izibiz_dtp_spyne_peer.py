#!/usr/bin/python3
"""IZIBIZ-like and DTP-like SOAP services written with spyne, for the generated IZIBIZ and DTP clients.

/izibiz (SOAP 1.1, document/literal, bare): Login (body element "LoginRequest" in the IZIBIZ wsdl
namespace, reply "LoginResponse"; a wrong password answers the "RequestFault" fault with its error
members) and CheckUser (answers the users as repeated "USER" elements, "TYPE" and "UNIT" included); their
members are unqualified elements, as the IZIBIZ contracts give them.
/dtp (SOAP 1.2, document-wrapped, like a generated .NET service): GetFormsAuthenticationTicket and
CancelEArchiveInvoice; each answers a fault unless the content type carries the action "http://tempuri.org/"
followed by the operation's name. Writes its port to --port-file.
"""
import argparse
import datetime
import decimal
import socketserver
import sys
import threading
from wsgiref.simple_server import WSGIRequestHandler, WSGIServer, make_server

from lxml import etree
from spyne import Application, ComplexModel, DateTime, Decimal, Enum, Fault, Integer, Long, Unicode, rpc
from spyne import Array, ServiceBase
from spyne.protocol.soap import Soap11, Soap12
from spyne.util.wsgi_wrapper import WsgiMounter

from peer_common import announce

IZIBIZ = "http://schemas.i2i.com/ei/wsdl"
TEMPURI = "http://tempuri.org/"
PASSWORD = "gizli-parola"
SESSION = "oturum-" + "4" * 8
TICKET = "bilet-" + "9" * 8


def uq(model, **kwargs):
    """An unqualified member element."""
    return model.customize(sub_ns="", **kwargs)


class REQUEST_HEADERType(ComplexModel):
    __namespace__ = IZIBIZ
    _type_info = [("SESSION_ID", uq(Unicode)), ("APPLICATION_NAME", uq(Unicode))]


class LoginRequest(ComplexModel):
    __namespace__ = IZIBIZ
    _type_info = [("REQUEST_HEADER", uq(REQUEST_HEADERType)), ("USER_NAME", uq(Unicode)),
                  ("PASSWORD", uq(Unicode))]


class REQUEST_ERRORType(ComplexModel):
    __namespace__ = IZIBIZ
    _type_info = [("INTL_TXN_ID", uq(Long)), ("ERROR_CODE", uq(Integer)), ("ERROR_SHORT_DES", uq(Unicode))]


class LoginResponse(ComplexModel):
    __namespace__ = IZIBIZ
    _type_info = [("SESSION_ID", uq(Unicode)), ("ERROR_TYPE", uq(REQUEST_ERRORType))]


class GIBUSER(ComplexModel):
    __namespace__ = IZIBIZ
    _type_info = [("IDENTIFIER", uq(Unicode)), ("ALIAS", uq(Unicode)), ("TITLE", uq(Unicode)),
                  ("TYPE", uq(Unicode)), ("REGISTER_TIME", uq(Unicode)), ("UNIT", uq(Unicode))]


class CheckUserRequest(ComplexModel):
    __namespace__ = IZIBIZ
    _type_info = [("REQUEST_HEADER", uq(REQUEST_HEADERType)), ("USER", uq(GIBUSER)),
                  ("DOCUMENT_TYPE", uq(Unicode))]


class CheckUserResponse(ComplexModel):
    __namespace__ = IZIBIZ
    _type_info = [("ERROR_TYPE", uq(REQUEST_ERRORType)), ("USER", uq(GIBUSER, max_occurs="unbounded"))]


def request_fault(code, short, text):
    detail = etree.Element("{%s}RequestFault" % IZIBIZ)
    for name, value in (("INTL_TXN_ID", "901"), ("ERROR_CODE", str(code)), ("ERROR_SHORT_DES", short)):
        etree.SubElement(detail, name).text = value
    return Fault(faultcode="Client", faultstring=text, detail=detail)


def check_session(request):
    if request is None or request.REQUEST_HEADER is None or request.REQUEST_HEADER.SESSION_ID != SESSION:
        raise request_fault(2005, "SESSION", "Oturum geçersiz")


class IzibizService(ServiceBase):
    @rpc(LoginRequest, _body_style="bare", _in_message_name="LoginRequest", _out_message_name="LoginResponse",
         _returns=LoginResponse)
    def Login(ctx, request):
        if request is None or request.USER_NAME != "izibiz-kullanici" or request.PASSWORD != PASSWORD:
            raise request_fault(1003, "AUTH", "Kullanıcı adı veya şifre hatalı")
        return LoginResponse(SESSION_ID=SESSION)

    @rpc(CheckUserRequest, _body_style="bare", _in_message_name="CheckUserRequest",
         _out_message_name="CheckUserResponse", _returns=CheckUserResponse)
    def CheckUser(ctx, request):
        check_session(request)
        identifier = request.USER.IDENTIFIER if request.USER is not None else None
        users = [GIBUSER(IDENTIFIER=identifier, ALIAS="urn:mail:defaultpk@ornek%d.com.tr" % i,
                         TITLE="Örnek Şirket %d" % i, TYPE="OZEL" if i else "KAMU", UNIT="PK" if i % 2 else "GB")
                 for i in range(int(request.DOCUMENT_TYPE or "0"))]
        return CheckUserResponse(ERROR_TYPE=REQUEST_ERRORType(INTL_TXN_ID=5, ERROR_CODE=0, ERROR_SHORT_DES="OK"),
                                 USER=users)


Result = Enum("Successful", "Error", type_name="Result", __namespace__=TEMPURI)
Direction = Enum("Incoming", "Outgoing", "AllDirection", "EArchive", type_name="Direction", __namespace__=TEMPURI)


class InvoiceOption(ComplexModel):
    __namespace__ = TEMPURI
    _type_info = [("index", Integer), ("Key", Unicode), ("Value", Unicode)]


class InvoiceInfoResult(ComplexModel):
    """The contract's members in its order; the value-typed ones always come (as .NET writes them)."""
    __namespace__ = TEMPURI
    _type_info = [("Options", Array(InvoiceOption, type_name="ArrayOfInvoiceOption")),
                  ("ServiceResult", Result), ("ServiceResultDescription", Unicode), ("UUID", Unicode),
                  ("InvoiceId", Unicode), ("StatusCode", Integer), ("ErrorCode", Integer),
                  ("Issuedate", DateTime), ("Issuetime", DateTime), ("AllowanceTotalAmount", Decimal),
                  ("ChargeTotalAmount", Decimal), ("TaxTotalAmount", Decimal),
                  ("PaymentDueDate", DateTime(nillable=True, min_occurs=1)), ("SendingType", Integer),
                  ("PaymentMeans", Integer), ("Createdate", DateTime(nillable=True, min_occurs=1)),
                  ("Direction", Direction)]


def invoice_info(**values):
    """An InvoiceInfoResult with the defaults a .NET service writes for what it was not given."""
    zero = datetime.datetime(1, 1, 1)
    defaults = dict(StatusCode=0, ErrorCode=0, Issuedate=zero, Issuetime=zero, AllowanceTotalAmount=0,
                    ChargeTotalAmount=0, TaxTotalAmount=0, SendingType=0, PaymentMeans=0, Direction="Incoming")
    defaults.update(values)
    return InvoiceInfoResult(**defaults)


def check_action(ctx, operation):
    content_type = ctx.transport.req_env.get("CONTENT_TYPE", "")
    if not content_type.startswith("application/soap+xml") or \
            'action="%s%s"' % (TEMPURI, operation) not in content_type:
        raise Fault(faultcode="Sender", faultstring="Beklenmeyen içerik türü: " + content_type)


class DtpService(ServiceBase):
    @rpc(Unicode, Unicode, Unicode, _returns=Unicode)
    def GetFormsAuthenticationTicket(ctx, CorporateCode, LoginName, Password):
        check_action(ctx, "GetFormsAuthenticationTicket")
        if Password != PASSWORD:
            raise Fault(faultcode="Sender", faultstring="Kullanıcı doğrulanamadı")
        return TICKET + "-" + CorporateCode

    @rpc(Unicode, Unicode, Unicode, Decimal, DateTime, _returns=InvoiceInfoResult)
    def CancelEArchiveInvoice(ctx, Ticket, Value, Type, TotalAmount, CancelDate):
        check_action(ctx, "CancelEArchiveInvoice")
        if not (Ticket or "").startswith(TICKET):
            return invoice_info(ServiceResult="Error", ServiceResultDescription="Geçersiz bilet", ErrorCode=401)
        options = [InvoiceOption(index=1, Key="Tip", Value=Type),
                   InvoiceOption(index=2, Key="Tutar", Value=str(TotalAmount * 2)),
                   InvoiceOption(index=3, Key="Tarih", Value=CancelDate.isoformat())]
        return invoice_info(Options=options, ServiceResult="Successful", UUID=Value, InvoiceId="ABC2024000000001",
                                 StatusCode=130, ErrorCode=0, TaxTotalAmount=TotalAmount * decimal.Decimal("0.18"),
                                 PaymentDueDate=None, Createdate=CancelDate, Direction="EArchive")


class ThreadingServer(socketserver.ThreadingMixIn, WSGIServer):
    daemon_threads = True


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file")
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    izibiz = Application([IzibizService], tns=IZIBIZ, name="AuthenticationService", in_protocol=Soap11(),
                         out_protocol=Soap11())
    dtp = Application([DtpService], tns=TEMPURI, name="IntegrationService", in_protocol=Soap12(),
                      out_protocol=Soap12())
    root = WsgiMounter({"izibiz": izibiz, "dtp": dtp})
    server = make_server("127.0.0.1", 0, root, server_class=ThreadingServer, handler_class=QuietHandler)
    threading.Timer(args.lifetime, server.shutdown).start()
    announce(server.server_address[1], args.port_file)
    server.serve_forever()
    sys.exit(0)


if __name__ == "__main__":
    main()

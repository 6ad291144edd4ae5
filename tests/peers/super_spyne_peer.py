#!/usr/bin/python3
"""A SUPER-like SOAP service written with spyne, for the generated SUPER clients.

/auth: Login (document/literal, body element "loginRequest", reply "loginResponse"; a wrong password
answers the "ServiceFaultType" fault). /userlist: IsEDespatchUser and UserAliases, whose requests carry
the access token as a second body part ("AuthToken") before the request element; IsEDespatchUser sends a
renewed token back the same way. UserAliases answers as many aliases as its Identifier asks
("count:<n>"), for the benchmark. ?wsdl gives each service's WSDL. Writes its port to --port-file;
--wsdl <service> <file> only writes that service's WSDL (the SOAP benchmark's gSOAP client is generated
from it).
"""
import argparse
import datetime
import socketserver
import sys
import threading
from wsgiref.simple_server import WSGIRequestHandler, WSGIServer, make_server

from lxml import etree
from spyne import Application, ComplexModel, Enum, Fault, Integer, Long, Boolean, DateTime, Unicode, Array, rpc
from spyne import ServiceBase
from spyne.interface.wsdl import Wsdl11
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication
from spyne.util.wsgi_wrapper import WsgiMounter

from peer_common import announce

AUT = "urn:AutServis_SUPER"
USERS = "urn:GibUserListServis_SUPER"
TOKEN = "tok-" + "7" * 8
PASSWORD = "gizli-parola"


class LoginRequestType(ComplexModel):
    __namespace__ = AUT
    _type_info = [("CustomerIdentity", Unicode), ("EMail", Unicode), ("Password", Unicode)]


class LoginResponseType(ComplexModel):
    __namespace__ = AUT
    _type_info = [("accessToken", Unicode)]


class AuthService(ServiceBase):
    @rpc(LoginRequestType, _body_style="bare", _in_message_name="loginRequest",
         _out_message_name="loginResponse", _returns=LoginResponseType)
    def Login(ctx, request):
        if request is None or request.Password != PASSWORD:
            detail = etree.Element("ServiceFaultType")
            for name, value in (("code", "AUTH-401"), ("errorCode", "401"), ("msg", "Kullanıcı doğrulanamadı"),
                                ("traceId", "trace-1")):
                etree.SubElement(detail, name).text = value
            raise Fault(faultcode="Client", faultstring="Kullanıcı adı veya şifre hatalı", detail=detail)
        return LoginResponseType(accessToken=TOKEN)


AliasType = Enum("All", "Gb", "Pk", type_name="AliasType", __namespace__=USERS)
GibUserType = Enum("All", "EInvoice", "EDespatch", type_name="GibUserType", __namespace__=USERS)
UserListStatus = Enum("Success", "ValidationError", "InternalError", "NotFound", type_name="UserListStatus",
                      __namespace__=USERS)
ServiceType = Enum("usergb", "edespatch", type_name="DocumentModelServiceType", __namespace__=USERS)
ModelAliasType = Enum("Gb", "Pk", type_name="DocumentModelAliasType", __namespace__=USERS)


class IsEDespatchUserReqType(ComplexModel):
    __namespace__ = USERS
    _type_info = [("Identifier", Unicode), ("AliasType", AliasType), ("Alias", Unicode)]


class IsEDespatchUserResType(ComplexModel):
    __namespace__ = USERS
    _type_info = [("IsEInvoiceUser", Boolean), ("Status", UserListStatus), ("StatusDescription", Unicode),
                  ("TraceId", Unicode)]


class UserAliasesReqType(ComplexModel):
    __namespace__ = USERS
    _type_info = [("Identifier", Unicode), ("UserListType", GibUserType), ("AliasType", AliasType)]


class UserAlias(ComplexModel):
    __namespace__ = USERS
    _type_info = [("ServiceType", ServiceType), ("ServiceTypeEnumValue", Long), ("AliasType", ModelAliasType),
                  ("AliasTypeEnumValue", Long), ("Identifier", Unicode), ("Title", Unicode), ("Type", Unicode),
                  ("FirstCreateDate", DateTime), ("AccountType", Unicode), ("Alias", Unicode),
                  ("AliasCreateDate", DateTime)]


class UserAliasesResType(ComplexModel):
    __namespace__ = USERS
    _type_info = [("Status", UserListStatus), ("StatusEnumValue", Long), ("StatusDescription", Unicode),
                  ("TraceId", Unicode), ("Aliases", Array(UserAlias, type_name="ArrayOfUserAlias"))]


def check_token(ctx):
    if ctx.udc is None or ctx.udc.get("token") != TOKEN:
        raise Fault(faultcode="Client", faultstring="Geçersiz erişim anahtarı")


def make_aliases(count):
    created = datetime.datetime(2020, 1, 2, 3, 4, 5)
    return [UserAlias(ServiceType="usergb" if i % 2 else "edespatch", ServiceTypeEnumValue=i % 2,
                      AliasType="Pk", AliasTypeEnumValue=1, Identifier="%010d" % (1000000000 + i),
                      Title="Örnek Ticaret ve Sanayi Anonim Şirketi %05d" % i, Type="Ozel",
                      FirstCreateDate=created, AccountType="Ozel",
                      Alias="urn:mail:defaultpk@ornek-ticaret-%05d.com.tr" % i,
                      AliasCreateDate=created + datetime.timedelta(days=i % 365))
            for i in range(count)]


class UserListService(ServiceBase):
    @rpc(IsEDespatchUserReqType, _body_style="bare", _in_message_name="IsEDespatchUserRequest",
         _out_message_name="IsEDespatchUserResponse", _returns=IsEDespatchUserResType)
    def IsEDespatchUser(ctx, request):
        check_token(ctx)
        ctx.udc["reply_token"] = TOKEN + "-renewed"
        known = request.Identifier == "1234567890"
        return IsEDespatchUserResType(IsEInvoiceUser=known, Status="Success" if known else "NotFound",
                                      StatusDescription="Kayıt bulundu" if known else None, TraceId="trace-2")

    @rpc(UserAliasesReqType, _body_style="bare", _in_message_name="UserAliasesRequest",
         _out_message_name="UserAliasesResponse", _returns=UserAliasesResType)
    def UserAliases(ctx, request):
        check_token(ctx)
        count = int(request.Identifier.split(":")[1]) if (request.Identifier or "").startswith("count:") else 1
        return UserAliasesResType(Status="Success", StatusEnumValue=0, TraceId="trace-3", Aliases=make_aliases(count))


class TokenSoap11(Soap11):
    """SOAP 1.1 whose body may carry the access token as a part before the request element."""

    def decompose_incoming_envelope(self, ctx, message=Soap11.REQUEST):
        envelope, _ = ctx.in_document
        body = envelope.find("{%s}Body" % self.ns_soap_env)
        token = None
        if body is not None:
            for part in list(body):
                if isinstance(part.tag, str) and etree.QName(part).localname == "AuthToken":
                    token = part.text
                    body.remove(part)
        ctx.udc = {"token": token}
        super().decompose_incoming_envelope(ctx, message)

    def serialize(self, ctx, message):
        super().serialize(ctx, message)
        if ctx.udc and ctx.udc.get("reply_token") and ctx.out_error is None:
            part = etree.Element("{urn:}AuthToken")
            part.text = ctx.udc["reply_token"]
            ctx.out_body_doc.insert(0, part)


class ThreadingServer(socketserver.ThreadingMixIn, WSGIServer):
    daemon_threads = True


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def write_wsdl(application, path):
    """The service's WSDL without a server (the address is a placeholder: callers give their own)."""
    application.transport = "http://schemas.xmlsoap.org/soap/http"  # what the WSGI server would set
    wsdl = Wsdl11(application.interface)
    wsdl.build_interface_document("http://127.0.0.1/")
    with open(path, "wb") as f:
        f.write(wsdl.get_interface_document())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file")
    parser.add_argument("--lifetime", type=float, default=300)
    parser.add_argument("--wsdl", nargs=2, metavar=("SERVICE", "FILE"), help="write a service's WSDL and end")
    args = parser.parse_args()
    auth = Application([AuthService], tns=AUT, name="AuthService", in_protocol=Soap11(), out_protocol=Soap11())
    users = Application([UserListService], tns=USERS, name="GibUserListService", in_protocol=TokenSoap11(),
                        out_protocol=TokenSoap11())
    if args.wsdl:
        write_wsdl({"auth": auth, "userlist": users}[args.wsdl[0]], args.wsdl[1])
        return
    root = WsgiMounter({"auth": auth, "userlist": users})
    server = make_server("127.0.0.1", 0, root, server_class=ThreadingServer, handler_class=QuietHandler)
    threading.Timer(args.lifetime, server.shutdown).start()
    announce(server.server_address[1], args.port_file)
    server.serve_forever()
    sys.exit(0)


if __name__ == "__main__":
    main()

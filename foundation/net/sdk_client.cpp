/*
 * Encodes the query with SdkEncode and sends it to the base address, either as the form field DATA
 * of a POST or percent-encoded after the address of a GET, and passes the reply through SdkDecode.
 * Any std::exception gives an empty string.
 */
#include "foundation/net/sdk_client.h"

#include "foundation/core/web_exchange.h"
#include "foundation/net/web_requests.h"

#include <exception>

QString TQzGenel::SdkHttpMessage(const QString& ABaseAddress, const QString& AQuery,
                                 TMessageType AMessageType, const THttpSettings& ASettings) {
    const QString data = QString::fromLatin1(SdkEncode(AQuery));
    try {
        if (AMessageType == TMessageType::HTTP_POST)
            return SdkDecode(
                HttpPostForm(ABaseAddress, {{QStringLiteral("DATA"), data}}, {}, 0, 0, ASettings));
        TWebRequest request;
        request.Url = ABaseAddress + PercentEncode(data);
        return SdkDecode(WebExchange(request, ASettings));
    } catch (const std::exception&) {
        return {};
    }
}

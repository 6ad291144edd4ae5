#pragma once

#include "platform/soap/remotable.h"

#include <QJsonValue>
#include <QString>

// Replies as a server would send them: the result written by the runtime's own writer, then re-shaped in
// the element forms servers use whatever their contract says. And any operation of any port called with
// empty arguments, its result made comparable with what a reference stack read.

enum class TReplyForm {
    AsWritten,   // the contract's element forms, as the writer writes them
    Qualified,   // every element in its contract's namespace, members the contract leaves unqualified too
    Unqualified, // the result and everything in it in no namespace (a wrapped reply's wrapper keeps its own)
    // The result declares its namespace as the default and everything in it is unprefixed, so in that
    // namespace (a writer that means its elements unqualified but declares a default above them).
    DefaultNamespace,
};

// The body's content of a reply to operation AOperation of APort whose result is in AResult (the storage
// of the result's kind: an object result in a TOwnedBase).
QString ReplyBody(const TPortDesc& APort, int AOperation, const void* AResult,
                  TReplyForm AForm = TReplyForm::AsWritten);
// The whole envelope of the port's SOAP version around ABody.
QString ReplyEnvelope(const TPortDesc& APort, const QString& ABody);
// The index of the operation named AName.
int OperationIndex(const TPortDesc& APort, const char* AName);

// Calls operation AOperation of APort at AUrl with empty arguments and reads the reply: its result in
// the form Comparable gives it, or the message of the error (or fault) the call raised.
struct TCallOutcome {
    QJsonValue Value;
    QString Error;
};
TCallOutcome CallOperation(const TPortDesc& APort, int AOperation, const QString& AUrl);

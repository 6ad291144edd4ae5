#pragma once

#include <QByteArray>

// Whole zlib streams (RFC 1950: header, deflate data, Adler-32), as the document blobs hold them.

// The bytes compressed at zlib's default level.
QByteArray ZlibCompress(const QByteArray& Data);
// The bytes of one complete zlib stream; raises Exception for data that is no such stream (not
// compressed, cut short or damaged).
QByteArray ZlibDecompress(const QByteArray& Data);

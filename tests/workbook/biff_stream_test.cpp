/*
 * Checks the BIFF record stream and the XLS protection routines. Records are written into a stream
 * of a compound file, held in memory or on disk, with RC4 encryption switched on after FILEPASS.
 * They are read back with decryption switched on at FILEPASS, using the key derived from the
 * password. Digests, RC4 and the key derivation are compared with python3's hashlib and
 * cryptography run as separate processes, and those tests skip when the library is missing.
 * Further tests cover file protection detection, truncated streams and TakeRecords, which hands
 * plain records to a callback where they lie.
 */
#include "support/temp_folder.h"
#include "workbook/biff/biff_stream.h"
#include "workbook/biff/xls_protect.h"
#include "workbook/cfb/cfile.h"
#include "workbook/core/xls_error.h"
#include "workbook_test_util.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

constexpr int IdBOF = 0x0809, IdFilePass = 0x002F, IdBoundSheet = 0x0085, IdLabel = 0x0204;

// One record as written and read back; the defaulted == compares id and body, so whole vectors
// compare in EXPECT_EQ.
struct TRec {
    int Id;
    QByteArray Body;
    bool operator==(const TRec&) const = default;
};

// gtest finds this by argument lookup and uses it to print a TRec in failure messages: the id in
// hex, the body size and at most the first 8 body bytes in hex.
void PrintTo(const TRec& rec, std::ostream* os) {
    *os << "record " << std::hex << rec.Id << " of " << std::dec << rec.Body.size() << " bytes "
        << rec.Body.left(8).toHex().toStdString();
}

QByteArray HexOf(const uint8_t* data, int size) {
    return QByteArray(reinterpret_cast<const char*>(data), size).toHex();
}

// A FILEPASS body of 54 bytes: 6 header bytes, then salt, verifier and hash at offsets 6, 22 and
// 38, the offsets WriteRecords and FilePassDigest read back. The file protection test changes byte
// 0 or byte 4 of it for its refused cases.
QByteArray FilePassBody(const QString& password) {
    TBytes16 salt, verifier, hash;
    TMD5Digest digest;
    BIFF8MakeEncryptionData(password, salt, verifier, hash, digest);
    QByteArray body("\x01\x00\x01\x00\x01\x00", 6);
    for (const TBytes16* part : {&salt, &verifier, &hash})
        body.append(reinterpret_cast<const char*>(part->data()), 16);
    return body;
}

// Writes the records; with a password the record after FILEPASS is the last one written in clear,
// as the workbook writer does.
void WriteRecords(TCFileStream* stream, const std::vector<TRec>& records, std::optional<QString> password) {
    TBIFFStream biff(stream);
    // With a password, records[1] must be the FILEPASS, because its body is where the key is taken
    // from.
    bool switchOn = false;
    for (const TRec& rec : records) {
        biff.BIFFRecord().RecNum = rec.Id;
        biff.BIFFRecord().Data().Clear();
        biff.BIFFRecord().Data().WriteBytes(rec.Body.constData(), int(rec.Body.size()));
        biff.WriteBIFFRecord();
        // Encryption starts only after the record that follows FILEPASS is written, so that record
        // and all before it stay plain; with the sample records these are BOF, FILEPASS and the
        // record at index 2.
        if (switchOn) {
            TBytes16 salt, verifier, hash;
            const QByteArray fp = records[1].Body;
            std::memcpy(salt.data(), fp.constData() + 6, 16);
            std::memcpy(verifier.data(), fp.constData() + 22, 16);
            std::memcpy(hash.data(), fp.constData() + 38, 16);
            TMD5Digest digest;
            // Checking the password against the stored salt, verifier and hash fills digest with
            // the same key the reader derives from this FILEPASS.
            EXPECT_TRUE(BIFF8CheckPassword(*password, salt, verifier, hash, digest));
            biff.SetBIFF8EncryptionForWrite(digest);
            switchOn = false;
        }
        if (password && rec.Id == IdFilePass)
            switchOn = true;
    }
    biff.WriteBIFFRecordFinal();
}

// The key of a FILEPASS body for the password; nullopt when the password is wrong.
std::optional<TMD5Digest> FilePassDigest(QByteArrayView Body, const QString& Password) {
    // Body must hold at least 54 bytes; the offsets follow FilePassBody's layout.
    const auto* b = reinterpret_cast<const uint8_t*>(Body.data());
    TBytes16 salt, verifier, hash;
    std::copy_n(b + 6, 16, salt.begin());
    std::copy_n(b + 22, 16, verifier.begin());
    std::copy_n(b + 38, 16, hash.begin());
    TMD5Digest digest;
    if (!BIFF8CheckPassword(Password, salt, verifier, hash, digest))
        return std::nullopt;
    return digest;
}

// Reads all records, switching decryption on at FILEPASS; nullopt when the password is wrong.
std::optional<std::vector<TRec>> ReadRecords(TCFileStream* stream, const QString& password) {
    TBIFFStream biff(stream);
    biff.Reset();
    std::vector<TRec> records;
    while (biff.ReadBIFFRecord()) {
        TBIFFRecord& rec = biff.BIFFRecord();
        records.push_back({rec.RecNum, rec.Data().Data()});
        // FILEPASS itself goes into the result before the key is set; a wrong password ends the
        // read at once and drops the records read so far.
        if (rec.RecNum == IdFilePass) {
            const std::optional<TMD5Digest> digest = FilePassDigest(rec.Body(), password);
            if (!digest)
                return std::nullopt;
            biff.SetBIFF8Encryption(*digest);
        }
    }
    return records;
}

std::vector<TRec> SampleRecords(const QString& password) {
    // Two empty bodies cover zero-length records, the 3000 and 8224 byte bodies span several
    // 1024-byte blocks, and a second BOF late in the list checks that BOF stays plain after
    // encryption has started.
    return {{IdBOF, TestBytes(16, 1)},    {IdFilePass, FilePassBody(password)},
            {0x00E1, TestBytes(2, 2)},    {IdBoundSheet, TestBytes(12, 3)},
            {0x0042, QByteArray()},       {IdLabel, TestBytes(3000, 4)}, // crosses block boundaries
            {0x003C, TestBytes(8224, 5)}, {IdBOF, TestBytes(16, 6)},
            {0x000A, QByteArray()}};
}

} // namespace

TEST(BIFFStream, PlainRecordsRoundTripInWholeBlocks) {
    std::vector<TRec> records = SampleRecords("x");
    // Index 1 is the FILEPASS; without it the password is never used and the whole stream stays
    // plain.
    records.erase(records.begin() + 1); // no FILEPASS
    TCFile file(cfCreateNewInMemory);
    TCFileStream* stream = file.Root()->AddNewStream("Workbook");
    WriteRecords(stream, records, std::nullopt);
    // The records take 11302 bytes with their headers, so the writer must fill the stream up to
    // 12288, the next whole 1024-byte block.
    EXPECT_EQ(stream->Size() % 1024, 0);
    EXPECT_EQ(ReadRecords(stream, ""), records);
}

TEST(BIFFStream, EncryptedRecordsRoundTripAndKeepTheRightBytesPlain) {
    const QString password = "abcdefghijklmno"; // 15 characters, the most there can be
    const std::vector<TRec> records = SampleRecords(password);
    TCFile file(cfCreateNewInMemory);
    TCFileStream* stream = file.Root()->AddNewStream("Workbook");
    WriteRecords(stream, records, password);
    EXPECT_EQ(ReadRecords(stream, password), records);
    // Only the last letter's case differs, and that already fails the check.
    EXPECT_EQ(ReadRecords(stream, "abcdefghijklmnO"), std::nullopt);

    // Walk the stored bytes: headers always plain, BOF bodies plain, the first 4 bytes of BOUNDSHEET
    // plain, and bodies after the switch ciphertext.
    const QByteArray raw = stream->Data();
    // Records lie back to back: each takes a 4-byte header of id and size, then its body, so the
    // first BOF at 0 puts the FILEPASS header at 20.
    qsizetype at = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const TRec& rec = records[i];
        EXPECT_EQ(qFromLittleEndian<uint16_t>(raw.constData() + at), rec.Id) << i;
        EXPECT_EQ(qFromLittleEndian<uint16_t>(raw.constData() + at + 2), rec.Body.size()) << i;
        const QByteArray stored = raw.mid(at + 4, rec.Body.size());
        // Indexes 0 to 2 are BOF, FILEPASS and the record written before encryption was switched
        // on.
        if (i <= 2 || rec.Id == IdBOF) {
            EXPECT_EQ(stored, rec.Body) << i;
        } else if (rec.Id == IdBoundSheet) {
            EXPECT_EQ(stored.left(4), rec.Body.left(4));
            EXPECT_NE(stored.mid(4), rec.Body.mid(4));
        } else if (!rec.Body.isEmpty()) {
            EXPECT_NE(stored, rec.Body) << i;
        }
        at += 4 + rec.Body.size();
    }
}

TEST(BIFFStream, EndsCleanlyAtStreamEndAndOnTruncation) {
    TCFile file(cfCreateNewInMemory);
    TCFileStream* stream = file.Root()->AddNewStream("Workbook");
    // 4 + 1020 bytes: exactly one block, so the stream ends right after the record.
    WriteRecords(stream, {{IdLabel, TestBytes(1020, 1)}}, std::nullopt);
    ASSERT_EQ(stream->Size(), 1024);
    EXPECT_EQ(ReadRecords(stream, "")->size(), 1u);

    // A record cut short by the end of the stream is not returned.
    QByteArray& data = stream->Data();
    // A LABEL header ("\x04\x02" is id 0x0204) with size 16 and its 16 bytes, then a second LABEL
    // header claiming 0x0800 = 2048 bytes with only 100 after it.
    data = QByteArray("\x04\x02\x10\x00", 4) + QByteArray(16, 'a') + QByteArray("\x04\x02\x00\x08", 4) +
           QByteArray(100, 'b');
    // The complete record is returned and the cut one is dropped without an error.
    EXPECT_EQ(ReadRecords(stream, "")->size(), 1u);
}

TEST(XLSProtect, DigestsAndCiphersMatchPublishedResults) {
    EXPECT_EQ(HexOf(MD5("", 0).Bytes().data(), 16), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(HexOf(MD5("abc", 3).Bytes().data(), 16), "900150983cd24fb0d6963f7d28e17f72");

    // RC4 against python3-cryptography's ARC4 on a longer run of keystream.
    const QByteArray key = TestBytes(16, 1), data = TestBytes(3000, 2);
    const char* script = "import sys\n"
                         "try:\n"
                         "    from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4\n"
                         "except ImportError:\n"
                         "    from cryptography.hazmat.primitives.ciphers.algorithms import ARC4\n"
                         "from cryptography.hazmat.primitives.ciphers import Cipher\n"
                         "e = Cipher(ARC4(bytes.fromhex(sys.argv[1])), mode=None).encryptor()\n"
                         "print(e.update(bytes.fromhex(sys.argv[2])).hex())\n";
    // The skip covers a missing python3 as well as a missing library.
    const TToolResult peer = RunTool("/usr/bin/python3", {"-c", script, key.toHex(), data.toHex()});
    if (!peer.Started || peer.ExitCode != 0)
        GTEST_SKIP() << "python3-cryptography is not available: " << peer.Err.toStdString();
    TRC4Key rc4;
    RC4Init(rc4, reinterpret_cast<const uint8_t*>(key.constData()), 16);
    QByteArray ours = data;
    // The 1000 and 2000 byte calls continue one keystream, so together they must equal the
    // script's single 3000-byte pass.
    RC4Crypt(rc4, reinterpret_cast<uint8_t*>(ours.data()), 1000); // in pieces, one continuing state
    RC4Crypt(rc4, reinterpret_cast<uint8_t*>(ours.data()) + 1000, 2000);
    EXPECT_EQ(ours.toHex(), peer.Out.trimmed());
}

TEST(XLSProtect, KeyDerivationAgreesWithAnIndependentScript) {
    // The document-encryption scheme written out in Python from the format description.
    const char* script =
        "import sys, hashlib\n"
        "try:\n"
        "    from cryptography.hazmat.decrepit.ciphers.algorithms import ARC4\n"
        "except ImportError:\n"
        "    from cryptography.hazmat.primitives.ciphers.algorithms import ARC4\n"
        "from cryptography.hazmat.primitives.ciphers import Cipher\n"
        "pw, salt, ver, blocks = sys.argv[1], bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3]), "
        "bytes.fromhex(sys.argv[4])\n"
        "h0 = hashlib.md5(pw.encode('utf-16-le')).digest()\n"
        "h1 = hashlib.md5((h0[:5] + salt) * 16).digest()\n"
        "def enc(n):\n"
        "    return Cipher(ARC4(hashlib.md5(h1[:5] + n.to_bytes(4, 'little')).digest()), "
        "mode=None).encryptor()\n"
        "e = enc(0)\n"
        "print(e.update(ver).hex() + e.update(hashlib.md5(ver).digest()).hex())\n"
        "print(enc(0).update(blocks[:1024]).hex() + enc(1).update(blocks[1024:]).hex())\n";
    // A non-ASCII password exercises the UTF-16 encoding; "sifre" differs only in its first letter
    // and must be refused.
    const QString password = QString::fromUtf8("şifre");
    const QByteArray salt = TestBytes(16, 3), verifier = TestBytes(16, 4), blocks = TestBytes(2048, 5);
    // The script takes h0 as MD5 of the password in UTF-16LE, h1 as MD5 of h0's first 5 bytes plus
    // the salt, that pair repeated 16 times, and each block's RC4 key as MD5 of h1's first 5 bytes
    // plus the block number as 4 little-endian bytes. Its first line is the verifier and its MD5
    // encrypted in one block-0 stream; its second is two 1024-byte blocks, each under its own
    // block key.
    const TToolResult peer =
        RunTool("/usr/bin/python3", {"-c", script, password, salt.toHex(), verifier.toHex(), blocks.toHex()});
    if (!peer.Started || peer.ExitCode != 0)
        GTEST_SKIP() << "python3-cryptography is not available: " << peer.Err.toStdString();
    const QList<QByteArray> lines = peer.Out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QByteArray encrypted = QByteArray::fromHex(lines[0]);
    TBytes16 s, v, h;
    std::copy_n(reinterpret_cast<const uint8_t*>(salt.constData()), 16, s.begin());
    // The verifier and hash checked are the script's encrypted ones, so the check passes only if
    // our derivation matches the script's.
    std::copy_n(reinterpret_cast<const uint8_t*>(encrypted.constData()), 16, v.begin());
    std::copy_n(reinterpret_cast<const uint8_t*>(encrypted.constData()) + 16, 16, h.begin());
    TMD5Digest digest;
    EXPECT_TRUE(BIFF8CheckPassword(password, s, v, h, digest));
    EXPECT_FALSE(BIFF8CheckPassword("sifre", s, v, h, digest));

    // The refused check above may have left another key in digest, so the right password is
    // checked again to fill it.
    BIFF8CheckPassword(password, s, v, h, digest);
    QByteArray ours(2048, '\0');
    TRC4Key key;
    // Each 1024-byte block is ciphered with its block number, as enc(0) and enc(1) are in the
    // script.
    for (int n = 0; n < 2; ++n)
        BIFF8CryptBlock(reinterpret_cast<const uint8_t*>(blocks.constData()) + 1024 * n,
                        reinterpret_cast<uint8_t*>(ours.data()) + 1024 * n, n, digest, key);
    EXPECT_EQ(ours.toHex(), lines[1]);
}

TEST(XLSProtect, PasswordLimitsAndLegacyVerifier) {
    EXPECT_EQ(XLSPasswordHash(""), 0xCE4B);
    EXPECT_EQ(XLSPasswordHash("password"), 0x83AF);
    // 15 characters is the most accepted and 16 throws; the file protection routines below keep
    // the same limit with their own message.
    EXPECT_NO_THROW(XLSPasswordHash(QByteArray(15, 'a')));
    try {
        XLSPasswordHash(QByteArray(16, 'a'));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Sheet protection password must have 0-15 characters.");
    }
    const QString sixteen(16, u'p');
    TBytes16 s{}, v{}, h{};
    TMD5Digest digest;
    // ADD_FAILURE is reached only when the call does not throw.
    const auto expectRefused = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "File protection password must have 0-15 characters.");
        }
    };
    expectRefused([&] { BIFF8MakeEncryptionData(sixteen, s, v, h, digest); });
    expectRefused([&] { BIFF8CheckPassword(sixteen, s, v, h, digest); });
}

namespace {
QString WriteWorkbookFile(const TempFolder& folder, const QString& name, const std::vector<TRec>& records,
                          std::optional<QString> password) {
    // Written to disk and committed, so that GetFileProtectionMethod can open it by path; each
    // case's file is named after the case.
    const QString path = folder.File(name);
    TCFile file(cfCreateNew, path);
    WriteRecords(file.Root()->AddNewStream("Workbook"), records, password);
    file.Root()->Commit();
    return path;
}
} // namespace

TEST(XLSProtect, FileProtectionMethod) {
    TempFolder folder;
    const QString defaultPassword = BIFF8DefaultPassword();
    std::vector<TRec> late = SampleRecords("x");
    // FILEPASS is moved from index 1 to index 5, after the first five records, where the expected
    // result is 0 as for a plain file.
    late.erase(late.begin() + 1);
    late.insert(late.begin() + 5, {IdFilePass, FilePassBody("x")});
    QByteArray xorBody = FilePassBody("x");
    // Byte 0 or byte 4 of an otherwise valid FILEPASS is changed to give the two bodies expected
    // to yield -1.
    xorBody[0] = 0;
    QByteArray minor2 = FilePassBody("x");
    minor2[4] = 2;
    const struct {
        const char* name;
        std::vector<TRec> records;
        std::optional<QString> password;
        int expected;
    } cases[] = {
        {"plain", {{IdBOF, TestBytes(16, 1)}, {0x00E1, TestBytes(2, 2)}}, std::nullopt, 0},
        {"default password", SampleRecords(defaultPassword), defaultPassword, 0},
        {"user password", SampleRecords("geheim"), QString("geheim"), 10},
        {"FILEPASS after the fifth record", late, std::nullopt, 0},
        {"XOR obfuscation", {{IdBOF, TestBytes(16, 1)}, {IdFilePass, xorBody}}, std::nullopt, -1},
        {"other RC4 header", {{IdBOF, TestBytes(16, 1)}, {IdFilePass, minor2}}, std::nullopt, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileProtectionMethod(WriteWorkbookFile(folder, c.name, c.records, c.password)),
                  c.expected)
            << c.name;

    // A compound file whose only stream is named Book, not Workbook, is refused with
    // EXLS_STREAMNOTFOUND; a path with no file throws ECFileError.
    const QString noWorkbook = folder.File("book.cfb");
    {
        TCFile file(cfCreateNew, noWorkbook);
        file.Root()->AddNewStream("Book")->WriteByte(1);
        file.Root()->Commit();
    }
    try {
        GetFileProtectionMethod(noWorkbook);
        ADD_FAILURE();
    } catch (const EXLSError& e) {
        EXPECT_EQ(e.ErrorCode(), EXLS_STREAMNOTFOUND);
        EXPECT_EQ(e.Message(), "Stream not found: Workbook. File format is not Excel 97 or higher.");
    }
    EXPECT_THROW(GetFileProtectionMethod(folder.File("missing.xls")), ECFileError);
}

// A run of records taken where they lie: handed in order up to the first one turned down, which is
// then the record in hand; a record that would end at the limit or past the bytes at hand is left for
// ReadBIFFRecord; an encrypted stream takes none.
TEST(BIFFStream, TakesRecordsInPlaceUpToOneTurnedDownOrTheLimit) {
    // Body sizes 14, 10, 16 and 10 behind 4-byte headers put the records at offsets 0, 18, 32 and
    // 52, ending at 66.
    const std::vector<TRec> records = {{0x0203, TestBytes(14, 1)},
                                       {0x027E, TestBytes(10, 2)},
                                       {0x0208, TestBytes(16, 3)},
                                       {0x00FD, TestBytes(10, 4)}};
    TCFile file(cfCreateNewInMemory);
    TCFileStream* stream = file.Root()->AddNewStream("Workbook");
    WriteRecords(stream, records, std::nullopt);
    // takeUpTo(T, v) makes a callback that turns down id T and appends every other record to v, so
    // records are taken until T comes up.
    const auto takeUpTo = [](int Turned, std::vector<TRec>& Taken) {
        return [Turned, &Taken](int Id, const uchar* Body, qsizetype Size) {
            if (Id == Turned)
                return false;
            Taken.push_back({Id, QByteArray(reinterpret_cast<const char*>(Body), Size)});
            return true;
        };
    };
    struct TCase {
        int32_t Before;
        int Turned;
        size_t TakenCount;
        bool InHand;
        int NextId; // of the record in hand, or read next
    };
    // The stream is padded past the last record's end at 66, so with this limit no record ends at
    // or past it.
    const int32_t end = stream->Size();
    // In the third case the first record ends at 18, before the limit 32, and is taken; the second
    // ends at exactly 32 and is left for ReadBIFFRecord.
    const TCase cases[] = {
        {end, 0x0208, 2, true, 0x0208},      // the first turned down is in hand
        {end, 0x0203, 0, true, 0x0203},      // the very first
        {18 + 14, 0x0208, 1, false, 0x027E}, // the second would end at the limit
        {0, 0x0208, 0, false, 0x0203},       // progress due at once
    };
    for (const TCase& c : cases) {
        TBIFFStream biff(stream);
        biff.Reset();
        std::vector<TRec> taken;
        EXPECT_EQ(biff.TakeRecords(c.Before, takeUpTo(c.Turned, taken)), c.InHand) << c.Turned;
        EXPECT_EQ(taken, std::vector<TRec>(records.begin(), records.begin() + c.TakenCount)) << c.Before;
        // With no record in hand, the next one must be read before it can be compared.
        if (!c.InHand) {
            ASSERT_TRUE(biff.ReadBIFFRecord());
        }
        // The ids in records differ, so the search finds the one record expected.
        const auto next =
            std::find_if(records.begin(), records.end(), [&](const TRec& r) { return r.Id == c.NextId; });
        EXPECT_EQ((TRec{biff.BIFFRecord().RecNum, biff.BIFFRecord().Body().toByteArray()}), *next);
        // Reading goes on after the record in hand.
        ASSERT_TRUE(biff.ReadBIFFRecord());
        EXPECT_EQ(biff.BIFFRecord().RecNum, (next + 1)->Id);
    }

    // Encrypted records are read one by one by ReadBIFFRecord.
    TCFileStream* encrypted = file.Root()->AddNewStream("Encrypted");
    std::vector<TRec> withPassword = SampleRecords("x");
    // FILEPASS sits at index 1 of the sample records, as WriteRecords needs when given a password.
    WriteRecords(encrypted, withPassword, QString("x"));
    TBIFFStream biff(encrypted);
    biff.Reset();
    ASSERT_TRUE(biff.ReadBIFFRecord()); // BOF
    ASSERT_TRUE(biff.ReadBIFFRecord()); // FILEPASS
    const std::optional<TMD5Digest> digest = FilePassDigest(biff.BIFFRecord().Body(), "x");
    ASSERT_TRUE(digest);
    biff.SetBIFF8Encryption(*digest);
    std::vector<TRec> taken;
    // takeUpTo(0) would take every record, yet once decryption is set nothing is taken and false
    // comes back.
    EXPECT_FALSE(biff.TakeRecords(encrypted->Size(), takeUpTo(0, taken)));
    EXPECT_TRUE(taken.empty());
    // Reading goes on with the record after FILEPASS, index 2 of the written list.
    ASSERT_TRUE(biff.ReadBIFFRecord());
    EXPECT_EQ(biff.BIFFRecord().RecNum, withPassword[2].Id);
}

/*
 * Sends one SMS by writing a request file into the SMS folder, starting the sender program on it
 * with the TOPLUSMS_SILENT argument, and polling until that process has exited. Result files from
 * an earlier run are removed before the start and again at the end, so only this run's smsok.txt
 * or smserror.txt is read. Every failure, thrown or reported, comes back as the returned text.
 */
#include "foundation/core/sms_sender.h"

#include "foundation/core/mail_sms.h"
#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/string_list.h"

#include <QFile>
#include <QThread>
#include <algorithm>
#include <memory>

namespace {

// Negative times from the timing settings are taken as no wait.
void Sleep(int AMs) {
    QThread::msleep(static_cast<unsigned long>(std::max(AMs, 0)));
}

void RemoveResults(const QString& AFolder) {
    QFile::remove(ResolvePath(AFolder, QStringLiteral("smsok.txt")));
    QFile::remove(ResolvePath(AFolder, QStringLiteral("smserror.txt")));
}

// What the sender left: empty for smsok.txt, its DESCRIPTION for smserror.txt, else the general failure.
QString SenderResult(const QString& AFolder, const TTranslateFunc& ATranslate) {
    // smsok.txt is checked first, so it wins when both files exist.
    if (FileExists(ResolvePath(AFolder, QStringLiteral("smsok.txt"))))
        return {};
    const QString error = ResolvePath(AFolder, QStringLiteral("smserror.txt"));
    if (FileExists(error)) {
        TStringList values;
        try {
            values.LoadFromFile(error);
            return values.Values(QStringLiteral("DESCRIPTION"));
        } catch (const std::exception& e) {
            return ExceptionMessage(e);
        }
    }
    return TranslateWith(ATranslate, QStringLiteral("Mesaj gönderilemedi."));
}

} // namespace

QString TQzGenel::OtomatikSMSGonder(const QString& SMSAppFolder, const QString& Alici, const QString& Mesaj,
                                    bool TurkceAraYuz, const TSmsZamanlama& AZamanlama,
                                    const TTranslateFunc& ATranslate) {
    // A '?' in the checked number marks it as invalid; nothing is written then.
    const QString checked = CepTelKontrol(Alici, TurkceAraYuz);
    if (checked.contains(u'?'))
        return TranslateWith(ATranslate, QStringLiteral("Cep telefonu numarası girilmemiş veya hatalı")) +
               QStringLiteral(" - ") + Alici;
    const QString folder = ResolvePath(SMSAppFolder, QStringLiteral("SMS/"));
    const QString name = FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), Now()) + QStringLiteral(".txt");
    QString result;
    try {
        if (!DirectoryExists(folder) && !ForceDirectories(folder))
            throw Exception(QStringLiteral("Klasör oluşturulamadı: ") + folder);
        QFile request(folder + name);
        // The request goes out in the ANSI code page, and a short write counts as a failure.
        const QByteArray bytes = UnicodeToAnsi(SmsIstekMetni(Mesaj, SadeceRakamlar(checked)));
        if (!request.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            request.write(bytes) != bytes.size() || !request.flush())
            throw Exception(QStringLiteral("SMS dosyası yazılamadı: ") + request.fileName());
        request.close();
        RemoveResults(folder);
        const QString sender = ResolvePath(SMSAppFolder, QStringLiteral("smsserver.exe"));
        if (!FileExists(sender)) {
            result = TranslateWith(ATranslate,
                                   QStringLiteral("SmsServer.exe programı bulunamadı. Bu programı Cd "
                                                  "nizdeki QZ_ARAC klasöründen veya internet sitemizden "
                                                  "edinebilirsiniz."));
        } else {
            std::unique_ptr<TChildProcess> child =
                StartOwned(sender, QStringLiteral("TOPLUSMS_SILENT ") + name, ExtractFileDir(sender));
            Sleep(AZamanlama.IlkBeklemeMs);
            // With the defaults the sender is ended on the 22nd look, after about 2000 + 21 × 500
            // = 12 500 ms; the loop then goes round once more and reads whatever result file is
            // there once the process is gone.
            for (int polls = 0;; ++polls) {
                if (!child->Running()) {
                    result = SenderResult(folder, ATranslate);
                    break;
                }
                if (polls > AZamanlama.YoklamaSiniri) {
                    // Ends the whole process group that this call started, then waits for it
                    // before the next look.
                    child->KillGroup();
                    child->Wait(-1);
                    Sleep(AZamanlama.DurdurmaBeklemeMs);
                    continue;
                }
                Sleep(AZamanlama.YoklamaMs);
            }
        }
    } catch (const std::exception& e) {
        // Errors from the folder, the file or the process start are returned as their message,
        // untranslated.
        result = ExceptionMessage(e);
    }
    RemoveResults(folder);
    return result;
}

// TQzGenelCmp: documents kept in blob fields, optionally as one zlib stream, with their name, size and link.
#include "data/blob_document.h"
#include "data/db/dataset.h"
#include "data/db/field.h"
#include "data/desktop_opener.h"
#include "data/zlib_stream.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/format.h"
#include "platform/paths.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <memory>
#include <vector>

namespace {

const QString ZipliDosya = QStringLiteral("ZIPLI_DOSYA");

QByteArray ReadWholeFile(const QString& Path) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("\"%1\" dosyası okunamadı: %2").arg(Path, file.errorString()));
    return file.readAll();
}

bool ZipliDosyaSays(const TDataSet* Ds) {
    const TField* flag = Ds->FindField(ZipliDosya);
    return !flag || (!flag->IsNull() && flag->AsLargeInt() == 1);
}

// Loading also honours OZELKODU "UNZIPPED", which marks a blob stored as it is in a table without
// ZIPLI_DOSYA.
bool CompressedForLoad(const TDataSet* Ds) {
    const TField* mark = Ds->FindField(QStringLiteral("OZELKODU"));
    return ZipliDosyaSays(Ds) && !(mark && mark->AsString() == QLatin1String("UNZIPPED"));
}

// A new, empty file with a name of its own in the folder; it is removed when the object goes.
std::unique_ptr<QTemporaryFile> NewTempFile(const QString& Folder, const QString& Extension) {
    auto file = std::make_unique<QTemporaryFile>(Folder + QStringLiteral("qzdoc_XXXXXX") + Extension);
    if (!file->open())
        throw Exception(QStringLiteral("Geçici dosya oluşturulamadı: %1").arg(file->errorString()));
    file->close();
    return file;
}

// The main window takes no input while the user's program has the document.
class TMainWindowLock {
public:
    TMainWindowLock() : FWindow(QApplication::activeWindow()) {
        if (FWindow)
            FWindow->setEnabled(false);
    }
    ~TMainWindowLock() {
        if (FWindow)
            FWindow->setEnabled(true);
    }
    TMainWindowLock(const TMainWindowLock&) = delete;
    TMainWindowLock& operator=(const TMainWindowLock&) = delete;

private:
    QWidget* FWindow;
};

void ShowDocument(const TQzGenelCmp::TDocumentView& Image, const QByteArray& Data) {
    if (auto* widget = std::get_if<QWidget*>(&Image)) {
        if (auto* label = qobject_cast<QLabel*>(*widget)) {
            QByteArray copy = Data;
            QBuffer buffer(&copy);
            buffer.open(QIODevice::ReadOnly);
            label->clear();
            label->setPixmap(QPixmap::fromImage(TQzGenelCmp::GraphicFromStream(buffer)));
        }
    } else if (auto* field = std::get_if<TField*>(&Image)) {
        if (*field)
            (*field)->SetAsBytes(Data);
    }
}

void OpenWithoutWaiting(const QString& Copy, const QString& FileName) {
    if (!OpenDocument(Copy))
        throw Exception(QStringLiteral("\"%1\" belgesini açacak bir program bulunamadı").arg(FileName));
}

} // namespace

void TQzGenelCmp::GDBAddEditFile(const QString& FileName, const QString& BagKodu, TField* Field, bool AddEdit,
                                 int KapasiteSiniri, bool DosyayiZiple, const QString& /*DosyaBoyutFIELD*/,
                                 int ImageMaxWidth, bool ASetDosyaAdi) {
    // Converted and scaled copies live in the temporary folder under names of their own, never next to the
    // user's file, and go when this returns.
    std::vector<std::unique_ptr<QTemporaryFile>> temporaries;
    QString source = FileName;
    const QString extension = ExtractFileExt(FileName).toLower();
    const bool bmp = extension == QLatin1String(".bmp");
    if (bmp) {
        temporaries.push_back(NewTempFile(TempFileDizini(), QStringLiteral(".jpg")));
        ConvertToJPG2(FileName, temporaries.back()->fileName());
        if (QFileInfo(temporaries.back()->fileName()).size() == 0)
            throw Exception(QStringLiteral("\"%1\" resmi JPEG biçimine çevrilemedi").arg(FileName));
        source = temporaries.back()->fileName();
    }
    if (ImageMaxWidth > 0 && FileIsPicture(FileName) && extension != QLatin1String(".gif")) {
        temporaries.push_back(NewTempFile(TempFileDizini(), ExtractFileExt(source)));
        const QString scaled = temporaries.back()->fileName();
        if (SaveScaledImage(ImageMaxWidth, ImageMaxWidth, source, scaled, nullptr, false) &&
            QFileInfo(scaled).size() > 0)
            source = scaled;
    }

    const QByteArray raw = ReadWholeFile(source);
    const QByteArray stored = DosyayiZiple ? ZlibCompress(raw) : raw;
    if (AddEdit && KapasiteSiniri > 0 && KapasiteSiniri < stored.size() / 1024) {
        MesajBilgi(
            Format(_(QStringLiteral("Maksimum %d KB boyutunda dosya ekleyebilirsiniz.")), {KapasiteSiniri}),
            1);
        return;
    }

    TDataSet* ds = Field->DataSet();
    if (!ds->Active())
        ds->Open();
    // Columns the record must have are asked for before it changes.
    TField* name = ASetDosyaAdi ? ds->FieldByName(QStringLiteral("DOSYAADI")) : nullptr;
    TField* link = BagKodu.isEmpty() ? nullptr : ds->FieldByName(QStringLiteral("BAGKODU"));
    const bool started = ds->State() == TDataSetState::dsBrowse || AddEdit;
    if (AddEdit)
        ds->Insert();
    else
        ds->Edit();
    try {
        Field->SetAsBytes(stored);
        if (name)
            name->SetAsString(DocumentStoredName(FileName, bmp));
        if (link)
            link->SetAsString(BagKodu);
        if (TField* size = ds->FindField(QStringLiteral("DOSYA_KAPASITE")))
            size->SetAsLargeInt(raw.size());
        if (TField* zipped = ds->FindField(ZipliDosya))
            zipped->SetAsInteger(DosyayiZiple ? 1 : 0);
    } catch (...) {
        if (started)
            ds->Cancel();
        throw;
    }
    ds->Post();
}

void TQzGenelCmp::GDBFileLoad(const QString& FileName, TDocumentView Image, TField* Field, bool SaveAfterLoad,
                              bool Open, const QString& /*ShellCommand*/) {
    const QString extension = ExtractFileExt(FileName).toLower();
    const bool shown = FileIsPicture(FileName) || extension == QLatin1String(".pdf");
    const bool compressed = CompressedForLoad(Field->DataSet());
    const QByteArray data = compressed ? ZlibDecompress(Field->AsBytes()) : Field->AsBytes();

    // The copy the user's program gets: the document's own base name in a folder of its own.
    std::unique_ptr<QTemporaryDir> folder;
    QString copy;
    if (Open) {
        const QString base = DocumentBaseName(FileName);
        folder = std::make_unique<QTemporaryDir>(TempFileDizini() + QStringLiteral("qzdoc_XXXXXX"));
        if (!folder->isValid())
            throw Exception(QStringLiteral("Geçici klasör oluşturulamadı: %1").arg(folder->errorString()));
        copy = folder->filePath(base);
        SaveFileAtomic(copy, data);
    }
    if (shown)
        ShowDocument(Image, data);
    if (!Open)
        return;

    if (!SaveAfterLoad) {
        OpenWithoutWaiting(copy, FileName);
        folder->setAutoRemove(false); // the program that shows it still reads it
        return;
    }
    bool storeBack = false;
    {
        TMainWindowLock lock;
        storeBack = OpenDocumentAndWait(copy);
    }
    if (!storeBack) {
        // Nothing to wait for: the user says when the document is done.
        OpenWithoutWaiting(copy, FileName);
        folder->setAutoRemove(false);
        storeBack =
            MesajYESNO(_(QStringLiteral("Belge varsayılan programıyla açıldı.^MBelgedeki değişiklikleri "
                                        "kaydedip programı kapattıktan sonra devam ediniz.^M"
                                        "Değişiklikler kayda yazılsın mı?"))) == IDYES;
    }
    // Stored back the way it was read, so a blob kept as it is stays readable.
    if (storeBack)
        GDBAddEditFile(copy, QString(), Field, false, 0, compressed, QString(), 0, true);
}

void TQzGenelCmp::GDBFileSaveAs(const QString& FileName, TField* Field, const QString& SaveFileName) {
    QString target = SaveFileName;
    if (target.isEmpty()) {
        QFileDialog dialog;
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.selectFile(FileName);
        dialog.setDefaultSuffix(ExtractFileExt(FileName).mid(1));
        if (MessagePresenter().Execute(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        target = dialog.selectedFiles().first();
        if (target.isEmpty())
            return;
    }
    const QByteArray blob = Field->AsBytes();
    SaveFileAtomic(target, ZipliDosyaSays(Field->DataSet()) ? ZlibDecompress(blob) : blob);
}

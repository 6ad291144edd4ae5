/*
 * Image helpers for TQzGenelCmp. They load a picture file chosen by its extension and convert it
 * to 32-bit RGB, re-save that as JPEG, read a picture from a stream by trying several formats in
 * turn, write a size-bounded copy of an image, show an image in a dialog, and encode a barcode
 * widget as wrapped base64 PNG. Ext and FormatOf map file extensions to Qt format names and act as
 * the gate for the load and scale paths. An extension they do not know makes the call fail before
 * any file is read.
 */
#include "foundation/core/utils_environment.h"
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_bar_code.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "platform/paths.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {
// The extension keeps its leading dot and is lowercased, so "photo.JPG" gives ".jpg".
QString Ext(const QString& FileName) {
    return ExtractFileExt(FileName).toLower();
}

// Any other extension gives nullptr, which callers treat as an unsupported picture.
const char* FormatOf(const QString& Ext) {
    if (Ext == QStringLiteral(".jpg") || Ext == QStringLiteral(".jpeg"))
        return "JPEG";
    if (Ext == QStringLiteral(".png"))
        return "PNG";
    if (Ext == QStringLiteral(".bmp"))
        return "BMP";
    if (Ext == QStringLiteral(".gif"))
        return "GIF";
    return nullptr;
}
} // namespace

// A missing file or an unknown extension is reported through MesajBilgi. In those cases, and when
// loading fails, AJpeg is left unchanged. The result is an RGB32 image in memory, not encoded JPEG
// data.
void TQzGenelCmp::ConvertToJPG(const QString& ResYolu, QImage& AJpeg) {
    if (!FileExists(ResYolu)) {
        MesajBilgi(_(QStringLiteral("Resim dosyası bulunamadı.")));
        return;
    }
    const char* format = FormatOf(Ext(ResYolu));
    if (!format) {
        MesajBilgi(_(QStringLiteral("Tanınmayan resim formatı.")));
        return;
    }
    QImage image;
    if (image.load(ResolveLocalPath(ResYolu), format))
        AJpeg = image.convertToFormat(QImage::Format_RGB32);
}

void TQzGenelCmp::ConvertToJPG2(const QString& OrgFile, const QString& DestFile) {
    if (!FileExists(OrgFile))
        return;
    // jpeg starts null, so a failed conversion leaves it null and nothing is written. The result
    // of save is not checked.
    QImage jpeg;
    ConvertToJPG(OrgFile, jpeg);
    if (!jpeg.isNull())
        jpeg.save(DestFile, "JPEG");
}

// Each format is tried on the stream rewound to its start. Content sniffing is switched off, so
// the first format in this order that decodes wins. A stream that cannot seek, or data no format
// decodes, gives a null image.
QImage TQzGenelCmp::GraphicFromStream(QIODevice& Stream) {
    for (const char* format : {"JPEG", "WMF", "ICO", "GIF", "PNG", "BMP"}) {
        if (!Stream.seek(0))
            return {};
        QImageReader reader(&Stream, format);
        reader.setDecideFormatFromContent(false);
        const QImage image = reader.read();
        if (!image.isNull())
            return image;
    }
    return {};
}

bool TQzGenelCmp::SaveScaledImage(int aMaxWidth, int aMaxHeight, const QString& InputFile,
                                  const QString& OutputFile, QImage* OutputGraphic, bool ShowException) {
    const QString ext = Ext(InputFile);
    // A zero size limit, GIF input or an unknown extension returns false before any file is
    // touched. An existing output file is removed before the input is read.
    if (aMaxWidth == 0 || aMaxHeight == 0 || ext == QStringLiteral(".gif") || !FormatOf(ext))
        return false;
    try {
        if (!OutputFile.trimmed().isEmpty() && FileExists(OutputFile))
            QFile::remove(ResolveLocalPath(OutputFile));
        QImage source;
        if (!source.load(ResolveLocalPath(InputFile), FormatOf(ext)))
            throw Exception(QStringLiteral("Resim okunamadı: %1").arg(InputFile));
        const int w = source.width(), h = source.height();
        // The other side is rounded to the nearest pixel (20 x 30 into 100 x 100 gives 67 x 100).
        int width, height;
        // A landscape image is fitted to the width limit and anything else to the height limit.
        // For example, 400 x 200 into 120 x 90 gives width 120 and height round(120 * 200 / 400) =
        // 60.
        if (h < w) {
            width = aMaxWidth;
            height = int(std::lround(double(aMaxWidth) * h / w));
        } else {
            height = aMaxHeight;
            width = int(std::lround(double(aMaxHeight) * w / h));
        }
        // Each side is raised to at least 50 pixels and the aspect ratio is ignored, so a 67 x 20
        // result becomes 67 x 50.
        const QImage scaled = source.scaled(std::max(width, 50), std::max(height, 50), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
        if (!OutputFile.trimmed().isEmpty()) {
            // The writer uses the format of the input's extension, whatever OutputFile's own
            // extension is. Quality 100 and progressive scan are set only for JPEG.
            QImageWriter writer(OutputFile, FormatOf(ext));
            if (writer.format() == "jpeg" || writer.format() == "JPEG") {
                writer.setQuality(100);
                writer.setProgressiveScanWrite(true);
            }
            if (!writer.write(scaled))
                throw Exception(writer.errorString());
        }
        if (OutputGraphic)
            *OutputGraphic = scaled;
        return true;
    } catch (const std::exception& e) {
        if (ShowException)
            throw Exception(ExceptionMessage(e));
        return false;
    }
}

void TQzGenelCmp::FotoGoster(const QImage& Image) {
    // The dialog takes its title from the first top-level QMainWindow, or from the application
    // title if there is none. A screen area of 1024 x 768 is assumed when no primary screen
    // exists.
    QDialog form;
    form.setObjectName(QStringLiteral("FotoGosterForm"));
    QString caption = TUtils::ApplicationTitle();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w)) {
            caption = w->windowTitle();
            break;
        }
    form.setWindowTitle(caption);
    const QRect work = QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1024, 768);
    form.setMinimumSize(300, 300);
    form.setMaximumSize(work.size());
    auto* image = new QLabel(&form);
    image->setObjectName(QStringLiteral("Image1"));
    image->setAlignment(Qt::AlignCenter);
    // The picture is only ever scaled down, to fit the screen's available area while keeping its
    // aspect ratio.
    const QSize shown = Image.size().boundedTo(work.size());
    image->setPixmap(QPixmap::fromImage(Image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    auto* layout = new QVBoxLayout(&form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image);
    // The window is at least 300 x 300, at most the work area, and is centred in the work area.
    form.resize(Image.size().expandedTo(QSize(300, 300)).boundedTo(work.size()));
    form.move(work.center() - QPoint(form.width() / 2, form.height() / 2));
    MessagePresenter().Execute(form);
}

void TQzGenelCmp::FotoGoster32(const QImage& Image) {
    // Centred and scaled to fit with linear resampling: what FotoGoster's window does already.
    FotoGoster(Image);
}

// The widget's current rendering is saved as PNG. If saving fails, an Exception is thrown.
QString TQzGenelCmp::StBarCodeToBase64(TQzBarCode& ABarCode) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!ABarCode.grab(ABarCode.rect()).save(&buffer, "PNG"))
        throw Exception(QStringLiteral("The barcode picture could not be written"));
    const QString base64 = QString::fromLatin1(png.toBase64());
    QStringList lines;
    // Base64 text is split into 76-character lines joined by CRLF, the line layout MIME uses, with
    // no trailing line break.
    for (qsizetype at = 0; at < base64.size(); at += 76)
        lines << base64.mid(at, 76);
    return lines.join(QStringLiteral("\r\n"));
}

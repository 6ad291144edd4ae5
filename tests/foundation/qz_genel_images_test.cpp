/*
 * Tests the image, status-bar, file-association and barcode helpers of TQzGenelCmp. The Images
 * fixture registers a presenter that accepts every dialog. It records message-box texts and the
 * size of the last dialog, and Picture writes solid red test pictures into a temporary folder. The
 * scaling tests check output sizes, the kept input format and the refusals. The stream and JPEG
 * tests check that unreadable input gives null images or messages. The remaining tests build their
 * own TQzGenelCmp: a progress gauge in a status bar, default programs read from a Wine registry
 * prefix named by WINEPREFIX, and a barcode picture encoded as wrapped Base64.
 */
#include "foundation/widgets/message_presenter.h"
#include "foundation/widgets/qz_bar_code.h"
#include "foundation/widgets/qz_genel_cmp.h"
#include "platform/exception.h"
#include "support/temp_folder.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <gtest/gtest.h>
#include <optional>

namespace {
// Text is kept only for message boxes, but the size is taken from every dialog, so LastSize also
// covers the picture window of FotoGoster.
struct TRecordingPresenter : IMessagePresenter {
    QStringList Texts;
    QSize LastSize;
    int Execute(QDialog& Dialog) override {
        if (auto* box = qobject_cast<QMessageBox*>(&Dialog))
            Texts << box->text();
        LastSize = Dialog.size();
        return QDialog::Accepted;
    }
};

struct Images : ::testing::Test {
    TempFolder dir;
    TQzGenelCmp genel;
    TRecordingPresenter presenter;
    // Registration and clearing are paired so the presenter is not left registered after the
    // fixture is destroyed.
    void SetUp() override { SetMessagePresenter(&presenter); }
    void TearDown() override { SetMessagePresenter(nullptr); }
    QString Picture(const QString& name, int w, int h, const char* format) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = dir.File(name);
        // A failed save is reported, but the path is still returned.
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
};
} // namespace

// The expected sizes match scaling by the smaller of maxW/w and maxH/h, rounding, then raising
// each side to at least 50. For example, 20x30 into 100x100 scales by 100/30 to 66.7x100, kept as
// 67x100. 1000x10 into 200x200 scales by 0.2 to 200x2, raised to 200x50. 40x40 into 100x30 scales
// to 30x30, raised to 50x50, above maxH.
TEST_F(Images, ScaledCopyFitsTheLargerSide) {
    const struct {
        int w, h, maxW, maxH, outW, outH;
    } cases[] = {
        {1000, 500, 200, 200, 200, 100},
        {20, 30, 100, 100, 67, 100},   // small pictures are enlarged
        {1000, 10, 200, 200, 200, 50}, // each side at least 50
        {40, 40, 100, 30, 50, 50},
    };
    for (const auto& c : cases) {
        // Every case rewrites the same in.png and out.png.
        const QString input = Picture("in.png", c.w, c.h, "PNG");
        QImage out;
        ASSERT_TRUE(genel.SaveScaledImage(c.maxW, c.maxH, input, dir.File("out.png"), &out, false));
        EXPECT_EQ(out.size(), QSize(c.outW, c.outH)) << c.w << "x" << c.h;
        // The file written to disk has the same size as the image handed back through the pointer.
        EXPECT_EQ(QImage(dir.File("out.png")).size(), out.size());
    }
}

TEST_F(Images, ScaledCopyKeepsTheInputsFormat) {
    const QString input = Picture("in.jpg", 100, 80, "JPEG");
    ASSERT_TRUE(genel.SaveScaledImage(60, 60, input, dir.File("out.png"), nullptr, false));
    // FF D8 is the JPEG start-of-image marker, so the .png name did not change the format.
    EXPECT_TRUE(dir.Read("out.png").startsWith("\xFF\xD8")); // JPEG whatever the output's name
}

TEST_F(Images, ScaledCopyRefusesGifsAndZeroMaxima) {
    // The file holds only the GIF header text, so the refusal does not depend on decoding it.
    const QString gif = dir.Write("in.gif", "GIF89a"); // refused by its extension alone
    const QString png = Picture("in.png", 100, 100, "PNG");
    dir.Write("keep.png", "old");
    EXPECT_FALSE(genel.SaveScaledImage(50, 50, gif, dir.File("keep.png"), nullptr, false));
    EXPECT_FALSE(genel.SaveScaledImage(0, 50, png, dir.File("keep.png"), nullptr, false));
    // keep.png still holds "old", so both refusals come before anything is written.
    EXPECT_EQ(dir.Read("keep.png"), "old");
    dir.Write("broken.png", "not a picture");
    // With an undecodable input, the last argument chooses between returning false and throwing
    // Exception; the output path is empty in both calls.
    EXPECT_FALSE(genel.SaveScaledImage(50, 50, dir.File("broken.png"), {}, nullptr, false));
    EXPECT_THROW(genel.SaveScaledImage(50, 50, dir.File("broken.png"), {}, nullptr, true), Exception);
}

TEST_F(Images, PicturesFromStreamsAndFiles) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    QImage(7, 5, QImage::Format_RGB32).save(&buffer, "PNG");
    // The buffer is not rewound after the PNG is written, yet 7x5 is read back.
    EXPECT_EQ(TQzGenelCmp::GraphicFromStream(buffer).size(), QSize(7, 5));
    QByteArray junk("no picture at all");
    QBuffer junkBuffer(&junk);
    junkBuffer.open(QIODevice::ReadOnly);
    // Data that is no picture gives a null image rather than an exception.
    EXPECT_TRUE(TQzGenelCmp::GraphicFromStream(junkBuffer).isNull());

    genel.ConvertToJPG2(Picture("a.bmp", 10, 10, "BMP"), dir.File("a.jpg"));
    EXPECT_TRUE(dir.Read("a.jpg").startsWith("\xFF\xD8"));
    QImage jpeg;
    // A missing file and a file of an unrecognised format each show one message box, in this
    // order, and leave the output image null.
    genel.ConvertToJPG(dir.File("none.png"), jpeg);
    genel.ConvertToJPG(dir.Write("a.tif", "x"), jpeg);
    EXPECT_EQ(presenter.Texts, QStringList({"Resim dosyası bulunamadı.", "Tanınmayan resim formatı."}));
    EXPECT_TRUE(jpeg.isNull());
}

TEST_F(Images, PictureWindowIsAtLeast300Square) {
    QImage small(40, 20, QImage::Format_RGB32);
    small.fill(Qt::blue);
    // A 40x20 picture is shown in a window of 300x300.
    genel.FotoGoster(small);
    EXPECT_EQ(presenter.LastSize, QSize(300, 300));
}

TEST(GenelStatusBar, GaugeFillsTheBarFromItsLeftPosition) {
    TQzGenelCmp genel;
    QStatusBar bar;
    bar.resize(400, 22);
    QProgressBar gauge;
    genel.SBarProgressOlst(&gauge, &bar, "Aktarılıyor", 150);
    EXPECT_EQ(gauge.parentWidget(), &bar);
    // The gauge starts at the given left of 150 and fills the rest: width 400 - 150 = 250, with
    // top 2 and height 20 within the 22-pixel bar.
    EXPECT_EQ(gauge.geometry(), QRect(150, 2, 250, 20));
    EXPECT_EQ(gauge.value(), 0);
    // The statement text is kept in the gauge's "Statement" property.
    EXPECT_EQ(gauge.property("Statement").toString(), "Aktarılıyor");
}

TEST(GenelFiles, DefaultProgramFromTheClassesRoot) {
    TempFolder prefix;
    // The .txt class command is quoted and followed by "%1", and only the program path comes back;
    // the unquoted .log command comes back whole, and an extension with no class gives an empty
    // string.
    prefix.Write("system.reg", "WINE REGISTRY Version 2\n"
                               ";; All keys relative to \\\\Machine\n\n"
                               "[Software\\\\Classes\\\\.txt] 1600000000\n"
                               "@=\"txtfile\"\n\n"
                               "[Software\\\\Classes\\\\txtfile\\\\Shell\\\\Open\\\\Command] 1600000000\n"
                               "@=\"\\\"C:\\\\Windows\\\\notepad.exe\\\" \\\"%1\\\"\"\n\n"
                               "[Software\\\\Classes\\\\.log] 1600000000\n"
                               "@=\"logfile\"\n\n"
                               "[Software\\\\Classes\\\\logfile\\\\Shell\\\\Open\\\\Command] 1600000000\n"
                               "@=\"viewer.exe %1\"\n");
    prefix.Write("user.reg", "WINE REGISTRY Version 2\n");
    // The previous WINEPREFIX is saved and restored right after the lookups, so other tests see
    // the environment unchanged.
    const std::optional<QByteArray> old =
        qEnvironmentVariableIsSet("WINEPREFIX") ? std::optional(qgetenv("WINEPREFIX")) : std::nullopt;
    qputenv("WINEPREFIX", prefix.Path().toUtf8());
    // genel is created only after WINEPREFIX points at the temporary prefix.
    TQzGenelCmp genel;
    const QString txt = genel.GetFileDefaultApp(".txt");
    const QString log = genel.GetFileDefaultApp(".log");
    const QString none = genel.GetFileDefaultApp(".xyz");
    old ? qputenv("WINEPREFIX", *old) : qunsetenv("WINEPREFIX");
    EXPECT_EQ(txt, "C:\\Windows\\notepad.exe");
    EXPECT_EQ(log, "viewer.exe %1");
    EXPECT_EQ(none, "");
}

TEST(GenelImages, BarCodeBecomesBase64PngInLinesOf76) {
    TQzBarCode code;
    code.resize(240, 80);
    // The 13-digit code is accepted with the symbology left as it is, so ErrorText is empty and a
    // symbol is built.
    code.SetCode("8690000123456");
    ASSERT_TRUE(code.ErrorText().isEmpty()) << code.ErrorText().toStdString();
    ASSERT_FALSE(code.Symbol().isNull());
    const QString text = TQzGenelCmp::StBarCodeToBase64(code);
    // The Base64 text is broken with CRLF into lines of exactly 76 characters, the last one at
    // most 76.
    const QStringList lines = text.split("\r\n");
    ASSERT_GT(lines.size(), 1);
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76) << i;
    EXPECT_LE(lines.last().size(), 76);
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromBase64(text.toLatin1()), "PNG"));
    // The decoded PNG has the widget's size of 240x80.
    EXPECT_EQ(image.size(), QSize(240, 80));
    // Bars and gaps: both black and white across the middle row.
    bool black = false, white = false;
    for (int x = 0; x < image.width(); ++x) {
        // Row 40 is the middle of the 80-pixel height; grey below 64 counts as a bar, above 192 as
        // a gap.
        const int grey = qGray(image.pixel(x, 40));
        black |= grey < 64;
        white |= grey > 192;
    }
    EXPECT_TRUE(black && white);
    // A code the symbology cannot carry is refused with the encoder's reason.
    code.SetSymbology(13); // EAN: digits only
    code.SetCode("ABC");
    EXPECT_FALSE(code.ErrorText().isEmpty());
    // A refused code also clears the symbol, so the earlier picture does not stay.
    EXPECT_TRUE(code.Symbol().isNull());
}

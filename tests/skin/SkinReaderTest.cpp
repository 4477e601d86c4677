// Reading a skin: the built-in one, broken ones with the reason, and the layout a skin may change.
#include "skin/SkinReader.h"

#include "skin/SkinForm.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QMetaEnum>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

// The counts that size the buttons' and the glyphs' tables are the enums' own: one per enumerator.
TEST(SkinDescription, CountsAreOnePerEnumerator) {
    // QMetaEnum only counts enumerators declared with Q_ENUM, so an enumerator added without
    // raising kButtonCount or kGlyphCount fails here rather than leaving a table one entry short.
    EXPECT_EQ(QMetaEnum::fromType<SkinDescription::Button>().keyCount(), SkinDescription::kButtonCount);
    EXPECT_EQ(QMetaEnum::fromType<SkinDescription::Glyph>().keyCount(), SkinDescription::kGlyphCount);
}

TEST(SkinReader, BuiltInSkinLoadsAndBrokenOnesSayWhy) {
    QString error;
    // On failure builtInSkin writes the reason into error, and the assertion prints it.
    const SkinDescription skin = SkinForm::builtInSkin(&error);
    ASSERT_TRUE(skin.loaded) << error.toStdString();
    // The expected numbers are the built-in skin's own; the minimum height of 55 equals the top
    // inset of 55.
    EXPECT_EQ(skin.clientInsets, QMargins(4, 55, 4, 4));
    EXPECT_EQ(skin.minimumSize, QSize(277, 55));

    // The built-in skin's text, read from the Qt resource, is the good base that each broken case
    // edits a copy of.
    QFile file(":/skin/skin.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    struct Case {
        const char* name;
        QByteArray from, to;
        const char* error;
    } cases[] = {
        {"missing picture", "Mask=mask.png", "Mask=none.png", "[Frame] Mask: cannot read picture none.png"},
        {"missing key", "Margins=24,55,24,4", "", "[Frame] Margins: missing"},
        {"too few numbers", "Mask=mask.png", "Mask=mask.png\nClient=4,55,4",
         "[Frame] Client: expected 4 numbers"},
        {"not a number", "[Buttons]", "[Buttons]\nSize=21,x", "[Buttons] Size: expected 2 numbers"},
        {"colour out of range", "Inactive=0,64,128", "Inactive=0,64,300",
         "[Caption] Inactive: colour parts go from 0 to 255"},
        {"margins too large", "Margins=24,55,24,4", "Margins=24,70,24,4",
         "[Frame] Margins: larger than the pictures"},
        {"unknown glyph list", "RollDown,", "", "[Buttons] Glyphs: RollDown missing"},
        {"bad button place", "[Buttons]", "[Buttons]\nClose=Top,10,17",
         "[Buttons] Close: expected Left or Right, offset, top"},
        {"bad line", "[Caption]", "[Caption]\nnonsense", "line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = good;
        // A case whose `from` text is absent would leave the good skin unchanged, so this check
        // keeps every case really breaking something.
        ASSERT_TRUE(text.contains(c.from));
        // QByteArray::replace changes every occurrence, not only the first.
        text.replace(c.from, c.to);
        QString why;
        // The second argument is the folder that picture names such as mask.png are read from,
        // here the resource folder.
        EXPECT_FALSE(SkinReader::read(text, ":/skin", &why).has_value());
        // Only the start of the message is compared, so "bad line" pins down nothing past the word
        // "line".
        EXPECT_TRUE(why.startsWith(QString::fromLatin1(c.error))) << why.toStdString();
    }
}

// The built-in skin keeps the frame's default layout; a skin that gives a layout key has it instead.
TEST(SkinReader, LayoutKeysReplaceTheDefaults) {
    QFile file(":/skin/skin.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    // A default-built description holds the frame's default layout that the built-in skin is
    // expected to keep.
    const SkinDescription defaults;
    QString error;
    const auto builtIn = SkinReader::read(text, ":/skin", &error);
    ASSERT_TRUE(builtIn.has_value()) << error.toStdString();
    EXPECT_EQ(builtIn->clientInsets, defaults.clientInsets);
    EXPECT_EQ(builtIn->buttonRect(SkinDescription::Button::Close, 400),
              defaults.buttonRect(SkinDescription::Button::Close, 400));

    // The keys go right after the Mask line, which puts them in the [Frame] section.
    text.replace("Mask=mask.png", "Mask=mask.png\nClient=6,50,6,6\nMinimumSize=300,60");
    text.replace("[Caption]", "[Caption]\nLeft=30\nBottom=40");
    text.replace("[Buttons]", "[Buttons]\nSize=20,20\nClose=Right,12,15");
    const auto changed = SkinReader::read(text, ":/skin", &error);
    ASSERT_TRUE(changed.has_value()) << error.toStdString();
    EXPECT_EQ(changed->clientInsets, QMargins(6, 50, 6, 6));
    EXPECT_EQ(changed->minimumSize, QSize(300, 60));
    EXPECT_EQ(changed->captionLeft, 30);
    // Top was not given, so it keeps the default while Left and Bottom change.
    EXPECT_EQ(changed->captionTop, defaults.captionTop);
    EXPECT_EQ(changed->captionBottom, 40);
    // Close=Right,12,15 with Size=20,20 at a width of 400 gives x = 400 - 12 - 20 = 368, y = 15
    // and a 20 by 20 size.
    EXPECT_EQ(changed->buttonRect(SkinDescription::Button::Close, 400), QRect(368, 15, 20, 20));
    // Size applies to a button that no key places as well, not only to Close.
    EXPECT_EQ(changed->buttonRect(SkinDescription::Button::Minimize, 400).size(), QSize(20, 20));
}

} // namespace
} // namespace vantrel

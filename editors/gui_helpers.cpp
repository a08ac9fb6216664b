/*
 * Implements the shared GUI helpers. Two fixed tables translate component type codes to GUI kinds
 * and primitive kind indices to GUI primitive types, and are searched linearly for the reverse
 * direction. Drag texts and '%' escapes are worked on in copies or buffers capped at kTextCopy
 * bytes, and paths go through QDir and QFileInfo. The three message functions reuse lazily created
 * modal boxes that last for the rest of the run, while questions and ruled warnings build a new
 * box on each call. The working directory is held in a file-level string that
 * rememberWorkingDirectory fills.
 */
#include "editors/gui_helpers.h"

#include "editors/plist.h"
#include "model/compound_param.h"
#include "model/deform_records.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/type_record.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char* const guiPrimitiveTypeNames[GUI_PRIMITIVE_TYPE_COUNT] = {
    "None", "Tube", "Area", "Square", "Circle", "Box", "Sphere",
    "Torus", "Cylinder", "Cone", "Attractor", "Tri-up", "Tri-down",
};

namespace {

// Component type code of each GUI kind; the FFD appears twice, told apart by
// its Attractor flag.
const int kKindTypes[] = {
    SD_TYPE_SIMPLE,  SD_TYPE_HORN,    SD_TYPE_TREE,       SD_TYPE_LEAF,  SD_TYPE_REVO,
    SD_TYPE_HYDRA,   SD_TYPE_PHIBALL, SD_TYPE_WREATH,     SD_TYPE_FFD,   SD_TYPE_HYPERPATCH,
    SD_TYPE_WORLD,   SD_TYPE_FFD,     SD_TYPE_INSTANCE,   SD_TYPE_CAMERA, SD_TYPE_PRUNE,
};
// The number of entries, taken from the table itself, so adding a kind only needs a new entry here
// and in GuiComponentKind.
constexpr int kKindCount = sizeof kKindTypes / sizeof kKindTypes[0];

// Primitive kind index (the model's kind list) of each GUI primitive type.
const int kTypeKinds[GUI_PRIMITIVE_TYPE_COUNT] = {0, 8, 9, 1, 2, 3, 4, 5, 6, 7, 10, 18, 19};

// Drag texts and escaped names are worked on in copies of this size.
constexpr size_t kTextCopy = 1024;
// Keeps the header's promised box text length equal to the copy size less the terminator.
static_assert(kBoxTextBytes == kTextCopy - 1);

std::string working_directory;

// which must be 0, 1 or 2, as errorBox, warningBox and messageBox pass. Each box is made on first
// use and then reused.
QMessageBox* shared_box(int which)
{
    static QMessageBox* boxes[3] = {};
    static const char* const captions[3] = {"Error", "Warning", "Message"};
    static const QMessageBox::Icon icons[3] = {QMessageBox::Critical, QMessageBox::Warning,
                                               QMessageBox::Information};
    if (!boxes[which]) {
        boxes[which] = new QMessageBox(icons[which], QString::fromLatin1(captions[which]), QString(),
                                       QMessageBox::Ok);
        boxes[which]->setModal(true);
    }
    return boxes[which];
}

void show_box(int which, const char* message)
{
    QMessageBox* box = shared_box(which);
    // A null message shows an empty box. Longer texts are cut to kTextCopy - 1 bytes before being
    // read as UTF-8.
    box->setText(QString::fromUtf8(std::string(message ? message : "").substr(0, kTextCopy - 1).c_str()));
    box->move(300, 300);
    box->exec();
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // Lowercase first, so 'A'..'F' and 'a'..'f' give the same value. Any other character gives -1,
    // which unescapeHex treats as no escape.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

char* findKeyValue(const char* text, const char* key)
{
    if (!text || !key)
        return nullptr;
    // Only the first kTextCopy - 1 characters are searched.
    std::string copy(text, strnlen(text, kTextCopy - 1));
    // Keys and values alternate, split at ':' and ';' in turn.
    size_t at = 0;
    // Example: for "a:1;b:2" and key "b", the first pair fails ("a" is not "b") and at becomes 4.
    // The next colon is at 5 and there is no ';', so the value is "2". The key must match the
    // whole text before the colon.
    while (at <= copy.size()) {
        size_t colon = copy.find(':', at);
        if (colon == std::string::npos)
            return nullptr;
        size_t semi = copy.find(';', colon + 1);
        size_t end = semi == std::string::npos ? copy.size() : semi;
        if (copy.compare(at, colon - at, key) == 0) {
            std::string value = copy.substr(colon + 1, end - colon - 1);
            char* result = static_cast<char*>(std::malloc(value.size() + 1));
            // If the allocation fails, the null result is returned as if the key were absent.
            if (result)
                std::memcpy(result, value.c_str(), value.size() + 1);
            return result;
        }
        if (semi == std::string::npos)
            return nullptr;
        at = semi + 1;
    }
    return nullptr;
}

int componentTypeOfKind(int kind)
{
    return kind >= 0 && kind < kKindCount ? kKindTypes[kind] : -1;
}

int primitiveKindOfType(int type)
{
    return type >= 0 && type < GUI_PRIMITIVE_TYPE_COUNT ? kTypeKinds[type] : -1;
}

int componentKindIndex(const SD_Struct* s)
{
    if (!s)
        return -1;
    // FFD is checked before the loop, because the loop would return the first FFD entry
    // (Attractor) for every FFD. A null type record counts as Functional.
    if (s->type_code == SD_TYPE_FFD) {
        const SD_FFD* ffd = static_cast<const SD_FFD*>(s->type_record);
        return ffd && ffd->field.flag2 ? COMP_ATTRACTOR : COMP_FUNCTIONAL;
    }
    for (int kind = 0; kind < kKindCount; ++kind)
        if (kKindTypes[kind] == s->type_code)
            return kind;
    return -1;
}

int primitiveTypeIndex(const SD_Struct* s)
{
    if (!s || !s->primitive)
        return -1;
    // The first GUI type with the primitive's kind wins.
    for (int type = 0; type < GUI_PRIMITIVE_TYPE_COUNT; ++type)
        if (kTypeKinds[type] == s->primitive->kind_index)
            return type;
    return -1;
}

PTree* findTreeByName(const char* name, const PList& trees)
{
    if (!name)
        return nullptr;
    for (int i = 0; i < trees.count(); ++i) {
        PTree* tree = static_cast<PTree*>(trees.get(i));
        if (tree && tree->name() && std::strcmp(tree->name(), name) == 0)
            return tree;
    }
    return nullptr;
}

void stripWorkingDirectory(QString& text)
{
    if (text.isEmpty())
        return;
    QString dir = QDir::currentPath();
    if (!dir.endsWith('/'))
        dir += '/';
    // Only a name that lies below it; directory names differ by case here.
    if (text.startsWith(dir, Qt::CaseSensitive))
        text.remove(0, dir.size());
}

void unescapeHex(char* text)
{
    if (!text || !*text)
        return;
    size_t n = strnlen(text, kTextCopy - 1);
    size_t out = 0;
    for (size_t in = 0; in < n; ++in) {
        if (text[in] != '%') {
            text[out++] = text[in];
            continue;
        }
        // With "%4" at the end, only the '%' is dropped and the '4' is copied on the next pass.
        if (in + 2 >= n)
            continue; // fewer than two characters follow: the '%' goes
        int high = hex_digit(text[in + 1]);
        int low = hex_digit(text[in + 2]);
        if (high < 0 || low < 0) {
            text[out++] = text[in];
            continue;
        }
        // Example: "%41" becomes the single byte 4 * 16 + 1, and in skips the two digits.
        text[out++] = static_cast<char>(high * 16 + low);
        in += 2;
    }
    text[out] = '\0';
}

std::string absolutePath(const char* name)
{
    return QFileInfo(QString::fromLocal8Bit(name ? name : "")).absoluteFilePath().toLocal8Bit().toStdString();
}

int fullPathName(const char* name, char* buffer, int size)
{
    if (!name || !buffer || size <= 0)
        return 0;
    std::string full = absolutePath(name);
    // The buffer needs room for the terminator too. A 10-character path needs size 11 or more.
    if (full.size() >= static_cast<size_t>(size)) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    return static_cast<int>(full.size());
}

const char* sequenceFileName(const char* name, int frame)
{
    static std::string result;
    std::string given = name ? name : "";
    size_t dot = given.rfind('.');
    size_t slash = given.rfind('/');
    char number[32];
    // Frame 7 gives "_00007". A negative frame keeps its sign after the underscore.
    std::snprintf(number, sizeof number, "_%.5d", frame);
    // A dot counts as an extension only after the last '/'. For "dir.v/name" the number is
    // appended.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        result = given.substr(0, dot) + number + given.substr(dot);
    else
        result = given + number;
    // Points into a static string that the next call overwrites.
    return result.c_str();
}

void rememberWorkingDirectory()
{
    working_directory = QDir::currentPath().toLocal8Bit().toStdString();
    // The directory always ends in '/', so names can be appended directly.
    if (working_directory.empty() || working_directory.back() != '/')
        working_directory += '/';
}

const char* workingDirectory()
{
    return working_directory.c_str();
}

QString ruledText(const QString& text)
{
    return text + QStringLiteral("\n\n") + QString(160, '-');
}

void ruledWarningBox(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, caption, ruledText(text), QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

int askQuestion(QWidget* parent, const QString& caption, const QString& text, bool withCancel)
{
    QApplication::beep();
    QMessageBox box(QMessageBox::Warning, caption, ruledText(text), QMessageBox::NoButton, parent);
    QAbstractButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
    QAbstractButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    QAbstractButton* cancel = withCancel ? box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole) : nullptr;
    // The Yes button is added as a push button, so the cast matches it.
    box.setDefaultButton(static_cast<QPushButton*>(yes));
    box.setEscapeButton(cancel ? cancel : no);
    box.exec();
    // clickedButton is null when the box closed without a button.
    QAbstractButton* answer = box.clickedButton();
    if (answer == yes)
        return ANSWER_YES;
    if (answer == no)
        return ANSWER_NO;
    // The null check keeps a closed box without a Cancel button from matching a null cancel and
    // answering ANSWER_CANCEL.
    if (answer && answer == cancel)
        return ANSWER_CANCEL;
    return ANSWER_NONE;
}

void errorBox(const char* message)
{
    show_box(0, message);
}

void warningBox(const char* message)
{
    show_box(1, message);
}

void messageBox(const char* message)
{
    show_box(2, message);
}

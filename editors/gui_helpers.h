#pragma once
// Free functions the tool windows and the parameter editors share: the
// mapping between component types and the GUI's component kinds, between
// primitive kinds and the GUI's primitive types, drag-text parsing, file-name
// functions and the modal message boxes.
//
// Texts returned in shared buffers (sequenceFileName, workingDirectory) stay
// valid until the next call; findKeyValue's result belongs to the caller.
// Paths use '/' as the separator.
#include <QString>

#include <string>

struct SD_Struct;
class PList;
class PTree;
class QWidget;

// GUI component kinds, the index shared by the palettes, menus, hierarchy
// icons and component editors.
enum GuiComponentKind {
    COMP_SIMPLE = 0,
    COMP_HORN = 1,
    COMP_TREE = 2,
    COMP_LEAF = 3,
    COMP_REVO = 4,
    COMP_HYDRA = 5,
    COMP_PHIBALL = 6,
    COMP_WREATH = 7,
    COMP_ATTRACTOR = 8,
    COMP_PATCH = 9,
    COMP_WORLD = 10,
    COMP_FUNCTIONAL = 11,
    COMP_INSTANCE = 12,
    COMP_CAMERA = 13,
    COMP_PRUNE = 14,
};
constexpr int GUI_PRIMITIVE_TYPE_COUNT = 13;
extern const char* const guiPrimitiveTypeNames[GUI_PRIMITIVE_TYPE_COUNT];

// A new copy of the value after "key:" up to the next ';' (or the end) in a
// drag text of "key:value;" pairs, to be freed with std::free; null when
// either argument is null or the key is absent.
char* findKeyValue(const char* text, const char* key);

// -1 for null and for types (or primitive kinds) without a GUI index. An FFD
// is an Attractor or a Functional component by its Attractor flag alone.
int componentKindIndex(const SD_Struct* s);
int primitiveTypeIndex(const SD_Struct* s);
// The component type code of a GUI kind and the primitive kind index of a
// GUI type; -1 outside the tables.
int componentTypeOfKind(int kind);
int primitiveKindOfType(int type);

PTree* findTreeByName(const char* name, const PList& trees);

// Makes a name below the current directory relative to it: removes the
// directory (with its trailing '/') from the front, matching case. Other
// names stay as they are.
void stripWorkingDirectory(QString& text);
// Replaces each '%' and the two characters after it by the byte they give
// as hexadecimal, in place; a '%' with fewer than two characters after it is
// dropped, and one followed by non-hexadecimal characters is kept as it is.
void unescapeHex(char* text);
// The absolute path of a file name ('/' separators, no length limit).
std::string absolutePath(const char* name);
// The absolute path of a file name into buffer (size bytes); the length, or
// 0 when it does not fit.
int fullPathName(const char* name, char* buffer, int size);
// name_00007.png from name.png and frame 7; without an extension in the last
// path part the number is appended.
const char* sequenceFileName(const char* name, int frame);

void rememberWorkingDirectory();
const char* workingDirectory();

// The look of the questions and refusals: the text, two line breaks and a
// line of 160 '-'.
QString ruledText(const QString& text);

// A modal warning with that text and the single button "OK".
void ruledWarningBox(QWidget* parent, const QString& caption, const QString& text);

// A modal warning question after a beep, with the ruled text and "Yes" (the
// default), "No" and, when asked for, "Cancel". Escape and the close box
// answer "Cancel" where there is one, else "No": a question never takes the
// riskier way by itself. The answer, or ANSWER_NONE when the box closed
// without one (callers take that as the safe answer too).
enum QuestionAnswer { ANSWER_NONE = -1, ANSWER_YES, ANSWER_NO, ANSWER_CANCEL };
int askQuestion(QWidget* parent, const QString& caption, const QString& text, bool withCancel);

// Shared modal boxes at screen position (300, 300); each returns when closed.
// They show the first kBoxTextBytes bytes of a message (UTF-8).
constexpr int kBoxTextBytes = 1023;
void errorBox(const char* message);
void warningBox(const char* message);
void messageBox(const char* message);

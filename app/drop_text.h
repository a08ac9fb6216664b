#pragma once
// What something dropped onto the hierarchy asks for. The palettes drag a
// text of "key:value;" pairs ("type:component;id:3;", "type:primitive;id:5;");
// a text may also name a model file with "file:" (its value may carry %xx
// escapes and a URL's "//host" part); file managers drop a URL list
// (text/uri-list), of which the first local file counts.
//
// Decoding never fails hard: what cannot be used becomes DROP_UNKNOWN (the
// viewer refuses it with a box) and a drop without text or URLs DROP_NONE
// (ignored). Ids are not checked here: the component and primitive tables
// refuse ids outside their range.
#include <string>

class QMimeData;

enum DropKind {
    DROP_NONE,      // nothing to decode
    DROP_COMPONENT, // a new component of GUI kind `id`
    DROP_PRIMITIVE, // the primitive of GUI type `id`
    DROP_FILE,      // the model file `file`
    DROP_UNKNOWN,   // decodable, but nothing the hierarchy can take
};

struct DropRequest {
    DropKind kind = DROP_NONE;
    int id = 0;
    std::string file; // an absolute path, for DROP_FILE
};

DropRequest decodeDropText(const char* text);
// URLs first (the file managers' list), else the text.
DropRequest decodeDrop(const QMimeData* mime);
// Whether a drag carries anything decodeDrop reads.
bool dropHasText(const QMimeData* mime);

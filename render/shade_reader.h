#pragma once
// The renderer's scene language: a line-oriented text of commands (files
// ending in .shade, possibly gzip'd as ".gz" or ".Z", or a text in memory)
// that gives geometry (vertices, triangles, primitives), the scene settings
// and definition blocks for surfaces, lights, textures, patterns, the
// camera, fog and the background.
//
// Reading fills the scene state of render/shade_scene.h: the entry points
// that start with Shade_init read a whole new scene, the others add to the
// current one. Reading stops at the first command that fails, after
// "line: %d  unknown command:  %s\n" with the line number and the rest of
// the line (a failing command of one line names its own line, also when it
// looked ahead to the next for more numbers), or at a number or a pass
// count out of range, which names its line itself; what was read before
// stays in the scene. A triangle must name vertices read before it.
//
// Blocks (render/shade_blocks.h, render/shade_texture_read.h) end at their
// end word or at the first word they do not know, which the level around
// them reads next. Every block but the pattern block understands the
// environment words "defenv" NAME ... "enddefenv": variants of a scene of
// which only the selected one (or "default" when none is selected) is read.
#include "render/shade_model.h"
#include "render/shade_report.h"
#include "runtime/text_reader.h"

#include <initializer_list>
#include <string>

// What a command of a block did with its word.
enum : int {
    SHADE_COMMAND_FAILED = -1, // the block and the command that opened it fail
    SHADE_COMMAND_NONE = 0,    // no command of the block: the block ends there
    SHADE_COMMAND_DONE = 1,
};

// ---- entry points ----
// A new scene from a text or a file: Shade_init, the environment selected
// (when one is given), the current surface "Default", no current texture,
// the commands into the scene's lists, and lights from the view when the
// scene defines none (its default lights are kept). 0 when the scene cannot
// be made or the text fails to read.
int Shade_text_read(const char* text, const char* environment);
int Shade_env_read(const char* text); // no environment
int Shade_file_read(const char* file);
// Adds the commands of a text or a file to the given lists. 0 for a null
// text, an input that cannot be opened, or at the first failing command.
int Shade_read_commands(const char* text, ShadeTriangleList* triangles, ShadeVertexList* vertices);
int Shade_file_commands_read(const char* file, ShadeTriangleList* triangles, ShadeVertexList* vertices);
// The commands of a scene file into the scene's current lists; 0 for none.
int Shade_model_file_read(const char* file);

// ---- commands ----
// Executes the top-level command that starts with word (still the next word
// of the input). 1 when executed, 0 when the word is no command or the
// command failed.
int Shade_command(const char* word, ShadeTriangleList* triangles, ShadeVertexList* vertices);
// "defenv" and "enddefenv" at any level: 1 when word was one of them (and
// is read), else 0 (nothing read).
int Shade_env_block_skip(const char* word);

// ---- pieces every level reads ----
// Three values in the order written.
void Shade_text_read_vec3(float* v);
// 1 when the next word is word, which is then read; 0 (nothing read) else.
int Shade_word_take(const char* word);
// A name: a quoted string, or the text up to the next blank (so that file
// names and names with punctuation read as the writers write them).
std::string Shade_name_read();
// A "pass" clause: when the next word is "pass", it and every integer that
// follows are read, each adding its pass bit to *mask.
void Shade_pass_clause_read(unsigned* mask);
// The block convention: commands until an end word (read), the end of the
// input, or a word the block does not know (left for the level around it).
// command(word) answers SHADE_COMMAND_*. 1 when the block ended, 0 after an
// empty word ("unknown command:  %s\n") or a failed command. With
// environments the environment words are understood inside the block.
template <typename Command>
int Shade_block_read(std::initializer_list<const char*> end_words, bool environments, Command&& command)
{
    for (;;) {
        const std::string word = Text_word_peek();
        if (Text_eof())
            return 1;
        if (word.empty()) {
            Shade_error("unknown command:  %s\n", Text_position());
            return 0;
        }
        bool end = false;
        for (const char* w : end_words)
            end = end || word == w;
        if (end) {
            Text_word_get();
            return 1;
        }
        if (environments && Shade_env_block_skip(word.c_str()))
            continue;
        const int result = command(word);
        if (result != SHADE_COMMAND_DONE)
            return result == SHADE_COMMAND_NONE;
    }
}

#pragma once
// Formulas of one variable x: parsed once into an operator tree, evaluated
// many times. Also the small numeric functions behind the built-in names,
// the random generator and the animation variables that formulas read.
#include <cstdint>

struct SF_node;
struct SF_program;

// The operation of an operator node: (left, right) -> value.
typedef double (*SF_op_fn)(double left, double right);

// Node kinds. Three-variable formulas use 5 and 6 for y and z instead.
enum : uint8_t {
    SF_NODE_OPERATOR = 0,
    SF_NODE_NAMED = 1,
    SF_NODE_BUILTIN = 2,
    SF_NODE_CONSTANT = 3,
    SF_NODE_X = 4,
    SF_NODE_REFERENCE = 5,
};

// One node of an operator tree; it owns its operands, argument and name.
struct SF_node {
    SF_node* left;
    SF_node* right;
    uint8_t kind;
    uint8_t token;      // built-in number (kind 2)
    char* name;         // reference text (kind 5) or called name (kind 1)
    SF_node* argument;  // argument of a call; null when empty
    double value;       // constant (kind 3)
    SF_op_fn op;        // operation of an operator node
};

// A formula of x. The caller owns it; it owns its tree, text and name.
struct SF_func {
    SF_node* tree;  // null when empty or after a failed parse
    char* text;     // copy of the last successfully parsed text
    char* name;     // set only for members of the named-function list
    SF_program* program; // tree prepared for evaluation; made with the tree, null: walk the tree
};

// Evaluation context: "iter" reads iter, "rec" rec, "fntime"/"lntime" time.
struct SF_context {
    float iter;
    float rec;
    float time;
};

// Functions callable by name from formulas (nothing in the system fills one).
struct SF_func_list {
    int32_t capacity;
    int32_t count;
    SF_func** items;
};

// The list whose names formulas may call; null by default.
extern SF_func_list* SF_func_list_current;

// Longest name (and reference text) a formula may hold; longer ones fail to parse.
constexpr int SF_NAME_MAX = 199;
// Deepest operator tree or bracket nesting a formula may have; deeper ones fail to parse.
constexpr int SF_DEPTH_MAX = 1000;

SF_func* SF_func_new();
void SF_func_free(SF_func* f);
SF_func* SF_func_copy(const SF_func* f);

// Parses text into f (replacing its tree and text). 1 when the whole text is
// one expression; else 0, f left empty. end (may be null) receives the
// position in text where parsing stopped.
int SF_func_parse(SF_func* f, const char* text, const char** end = nullptr);
// The same with references such as "Quality:speed" allowed.
int SF_func_parse_refs(SF_func* f, const char* text, const char** end = nullptr);

// Value at x; 0 for a null formula or an empty tree.
double SF_func_eval(double x, SF_func* f);
double SF_func_eval_ctx(double x, SF_func* f, const SF_context* ctx);
// The same by walking the tree, as evaluation did before formulas were
// prepared: the reference the prepared form must match bit for bit.
double SF_func_walk(double x, SF_func* f, const SF_context* ctx);

// The resolver gives the value of a reference text. Until one is installed
// (or after installing null) every reference is 0.
typedef double (*SF_ref_resolver_fn)(const char* ref);
void SF_ref_resolver_set(SF_ref_resolver_fn fn);

// Token of a built-in name (case-sensitive), 0 for any other word.
int SF_keyword_token(const char* name);
// 1 for a built-in name or a name in SF_func_list_current, else 0.
int SF_is_builtin(const char* name);
// The operation of '+', '-', '*', '/', '%' or '^'; null for other characters.
SF_op_fn SF_operator_function(int c);

SF_func_list* SF_func_list_new();
int SF_func_list_append(SF_func_list* list, SF_func* f);
void SF_func_list_free(SF_func_list* list);
int SF_func_name_set(SF_func* f, const char* name);

// ---- animation variables (written by generation, playback, renderer) ----
extern double SF_scene_time; // key time in [0, 1]
extern double SF_time;
extern double SF_frame;
extern double SF_frames;
extern double SF_pass;
extern double SF_chdrn;
extern double SF_rec;   // 1 at start
extern double SF_iter;  // 1 at start

// Getters in the one-argument shape of a built-in; the argument is ignored.
double SF_var_scene_time_get(double);
double SF_var_scene_ntime_get(double); // (scene time - 0.5) * 2
double SF_var_time_get(double);
double SF_var_frame_get(double);
double SF_var_frames_get(double);
double SF_var_pass_get(double);
double SF_var_chdrn_get(double);
double SF_var_rec_get(double);
double SF_var_iter_get(double);

// ---- random numbers: state = state * 214013 + 2531011 (mod 2^32), state 1 at start ----
// One step of the generator on a state of the caller's: the next number,
// 0 to 32767. Writers that need a repeatable sequence keep their own state.
inline int SF_random_step(uint32_t* state)
{
    *state = *state * 214013u + 2531011u;
    return static_cast<int>((*state >> 16) & 32767u);
}
double SF_random();                   // (state >> 16) & 32767, scaled to [0, 1]
int SF_random_draw();                 // the same draw unscaled: 0 .. 32767
void SF_random_seed(unsigned int seed);
double SF_rnd(double a);              // uniform in [-a, a]
double SF_rndabs(double a);           // uniform in [0, a]

// ---- constants and powers ----
double SF_phi(double a);  // a times the golden ratio
double SF_pi(double a);   // a times pi in single precision
double SF_rad(double a);  // a times that pi / 180
double SF_sqr(double a);
double SF_exp2(double a); // a squared
double SF_identity(double a);

// ---- shaping functions; v is the value being shaped ----
double SF_step(double edge, double v);
double SF_pulse(double a, double b, double v);
double SF_clamp(double lo, double hi, double v);
double SF_ramp(double a, double b, double v);
double SF_trapezoid(double a, double b, double c, double d, double v);
double SF_smooth_trapezoid(double a, double b, double c, double d, double v);
double SF_smoothstep(double a, double b, double v);
double SF_smooth(double v);
double SF_bias(double b, double v);
double SF_gamma(double g, double v);
double SF_gain(double g, double v);
double SF_mix(double a, double b, double t);
// a - b * trunc(a / b), plus b when negative; 0 for b = 0.
double SF_mod(double a, double b);
double SF_floor_multiple(double v, double step);

// ---- guarded functions: print a warning and give 0 outside their domain ----
double SD_safe_asin(double v);
double SD_safe_acos(double v);
double SD_safe_log(double v);
double SD_safe_sqrt(double v);

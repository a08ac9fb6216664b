// The point-list kinds: flat curves, control-point sets and formula fields.
#include "model/compound_param.h"

#include "model/key_sampling.h"
#include "runtime/formula3d.h"
#include "runtime/point_list.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Samples the lists of every key into fresh per-sample lists and installs
// them in place of the old ones; false (old ones kept) on failure.
bool install_samples(PointList**& samples, int16_t& sample_count, const std::vector<PointList*>& keys,
                     const float* times, int n, int clamp)
{
    // sample_count is an int16_t, so a sample count it cannot hold is refused before any sampling.
    if (n > INT16_MAX)
        return false;
    PointList** fresh = SD_keys_sample_points(keys.data(), times, static_cast<int>(keys.size()), n, clamp);
    if (!fresh)
        return false;
    SD_pointlists_free(samples, sample_count);
    samples = fresh;
    // The count is stored with the array, so SD_pointlists_free later receives the matching
    // length.
    sample_count = static_cast<int16_t>(n);
    return true;
}

// The point list that every key's owner holds at the given byte position;
// false when an argument or some key's list is missing.
bool key_lists(std::vector<PointList*>& lists, void* const* owners, int count, int at)
{
    if (!owners || count <= 0)
        return false;
    // The vector holds borrowed pointers to each key's own list, and nothing is copied; it is
    // sized before the loop, so after a failure the later entries stay null.
    lists.assign(static_cast<size_t>(count), nullptr);
    for (int k = 0; k < count; ++k) {
        if (!owners[k])
            return false;
        // The pointer is read with memcpy from byte position at inside the owner, so an owner only
        // needs a PointList* stored at that position.
        std::memcpy(&lists[k], static_cast<const char*>(owners[k]) + at, sizeof(PointList*));
        if (!lists[k])
            return false;
    }
    return true;
}

void drop_samples(PointList**& samples, int16_t& sample_count)
{
    SD_pointlists_free(samples, sample_count);
    samples = nullptr;
    sample_count = 0;
}

// Replaces points by a copy of sample index (limited to the samples there
// are); false without samples or when the copy fails.
bool take_sample(PointList*& points, PointList* const* samples, int sample_count, int index)
{
    // The index is clamped: with 5 samples, index 7 takes sample 4 and index -2 takes sample 0.
    if (!samples || sample_count <= 0)
        return false;
    if (index < 0)
        index = 0;
    if (index >= sample_count)
        index = sample_count - 1;
    if (!samples[index])
        return false;
    // The copy is made before the old points are freed, so a failed copy leaves points as they
    // were.
    PointList* copy = Points_copy(samples[index]);
    if (!copy)
        return false;
    Points_free(points);
    points = copy;
    return true;
}

// A deep copy of a list that may be absent; false only when one existed and
// the copy failed.
bool copy_list(PointList*& dst, const PointList* src)
{
    dst = src ? Points_copy(src) : nullptr;
    // An absent source gives true with dst null.
    return !src || dst;
}

PointList* list_from(const float (*points)[3], int n)
{
    PointList* list = Points_new();
    if (!list)
        return nullptr;
    for (int i = 0; i < n; ++i) {
        // A failed append frees the partial list and returns null.
        if (!Points_append(list, points[i])) {
            Points_free(list);
            return nullptr;
        }
    }
    return list;
}

} // namespace

int SD_pointlist_interpolate(PointList*** samples, int16_t* sample_count, void* const* owners,
                             const float* times, int at, int count, int n, int clamp)
{
    std::vector<PointList*> lists;
    // This works for any owner type: at is the byte position of the PointList* inside each owner,
    // and samples and count change only on success.
    if (!samples || !sample_count || !key_lists(lists, owners, count, at))
        return 0;
    return install_samples(*samples, *sample_count, lists, times, n, clamp) ? 1 : 0;
}

int SD_pointlist_set_sample(PointList** points, PointList* const* samples, int sample_count, int index)
{
    return points && take_sample(*points, samples, sample_count, index) ? 1 : 0;
}

void SD_pointlist_samples_free(PointList*** samples, int16_t* sample_count)
{
    if (samples && sample_count)
        drop_samples(*samples, *sample_count);
}

// ---------------------------------------------------------------- SD_FlatCurve

int SD_flatcurve_init(SD_FlatCurve* c, void* owner, int flags)
{
    if (!c)
        return 0;
    // The default curve has three points at x 0, 0.5 and 1, with y and z at 0.
    static const float kLine[3][3] = {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}};
    c->samples = nullptr;
    c->sample_count = 0;
    c->points = list_from(kLine, 3);
    // offset is the byte distance of c from owner, so owner must be the start of the object that
    // contains c.
    c->offset = static_cast<int32_t>(static_cast<char*>(static_cast<void*>(c)) - static_cast<char*>(owner));
    c->kind = SD_KIND_FLATCURVE;
    c->owner_flags = static_cast<int16_t>(flags);
    // The other fields are set even when the list allocation failed; the result is then 0.
    return c->points ? 1 : 0;
}

int SD_flatcurve_copy(const SD_FlatCurve* src, SD_FlatCurve* dst)
{
    if (!src || !dst)
        return 0;
    // memcpy copies every field, pointers included; samples are cleared so dst never frees src's
    // samples, and points is replaced by a deep copy below, left null if that copy fails.
    std::memcpy(dst, src, sizeof *dst);
    dst->samples = nullptr;
    dst->sample_count = 0;
    return copy_list(dst->points, src->points) ? 1 : 0;
}

int SD_flatcurve_free(SD_FlatCurve* c)
{
    if (!c)
        return 0;
    Points_free(c->points);
    c->points = nullptr;
    drop_samples(c->samples, c->sample_count);
    return 1;
}

int SD_flatcurve_replace(SD_FlatCurve* dst, const SD_FlatCurve* src)
{
    // dst == src returns 1 without work, since freeing dst first would destroy the source; either
    // pointer null gives 0.
    if (!dst || !src || dst == src)
        return dst && src ? 1 : 0;
    SD_flatcurve_free(dst);
    return SD_flatcurve_copy(src, dst);
}

int SD_flatcurve_interpolate(SD_FlatCurve* c, void* const* owners, const float* times, int offset, int count,
                             int n, int clamp)
{
    std::vector<PointList*> lists;
    // Each key's list is found at the curve's own offset in the owner plus the position of points
    // within SD_FlatCurve.
    if (!c || !key_lists(lists, owners, count, offset + static_cast<int>(offsetof(SD_FlatCurve, points))))
        return 0;
    return install_samples(c->samples, c->sample_count, lists, times, n, clamp) ? 1 : 0;
}

int SD_flatcurve_set_sample(SD_FlatCurve* c, int index)
{
    if (!c)
        return 0;
    return take_sample(c->points, c->samples, c->sample_count, index) ? 1 : 0;
}

// ---------------------------------------------------------------- SD_ControlPoints

int SD_cpset_free(SD_ControlPoints* s)
{
    if (!s)
        return 0;
    SD_fvalue_free(&s->curve);
    Points_free(s->points);
    Points_free(s->rest);
    s->points = nullptr;
    s->rest = nullptr;
    drop_samples(s->samples, s->sample_count);
    return 1;
}

int SD_cpset_copy(SD_ControlPoints* dst, const SD_ControlPoints* src)
{
    if (!dst || !src)
        return 0;
    // The three copies below are all attempted even if an earlier one fails; the result is 1 only
    // when all succeed.
    std::memcpy(dst, src, sizeof *dst);
    dst->samples = nullptr;
    dst->sample_count = 0;
    bool ok = SD_fvalue_copy_settings(&dst->curve, &src->curve) != 0;
    bool points = copy_list(dst->points, src->points);
    bool rest = copy_list(dst->rest, src->rest);
    return ok && points && rest ? 1 : 0;
}

int SD_cpset_interpolate(SD_ControlPoints* s, void* const* owners, const float* times, int offset, int count,
                         int n, int clamp)
{
    std::vector<PointList*> lists;
    if (!s || !key_lists(lists, owners, count, offset + static_cast<int>(offsetof(SD_ControlPoints, points))))
        return 0;
    return install_samples(s->samples, s->sample_count, lists, times, n, clamp) ? 1 : 0;
}

int SD_cpset_set_sample(SD_ControlPoints* s, int index)
{
    if (!s)
        return 0;
    return take_sample(s->points, s->samples, s->sample_count, index) ? 1 : 0;
}

int SD_cpset_replace(SD_ControlPoints* dst, const SD_ControlPoints* src)
{
    if (!dst || !src)
        return 0;
    if (dst == src)
        return 1;
    PointList* points = nullptr;
    PointList* rest = nullptr;
    // The new contents are built into locals, starting from dst's own curve and second; if any
    // copy fails, the locals are freed and dst is left untouched.
    FValue curve = dst->curve;
    FValue second = dst->second;
    SD_fvalue_clear(&curve);
    SD_fvalue_clear(&second);
    if (!copy_list(points, src->points) || !copy_list(rest, src->rest) ||
        !SD_fvalue_copy_settings(&curve, &src->curve) || !SD_fvalue_copy_settings(&second, &src->second)) {
        Points_free(points);
        Points_free(rest);
        SD_fvalue_free(&curve);
        SD_fvalue_free(&second);
        return 0;
    }
    // Only after every copy has succeeded is the old content released and the locals moved into
    // dst.
    SD_cpset_free(dst);
    SD_fvalue_free(&dst->second);
    dst->points = points;
    dst->rest = rest;
    dst->curve = curve;
    dst->second = second;
    return 1;
}

int SD_cpset_resize(SD_ControlPoints* s, int n)
{
    if (!s)
        return 0;
    // Missing lists are created empty before they are resampled.
    if (!s->points)
        s->points = Points_new();
    if (!s->rest)
        s->rest = Points_new();
    if (!s->points || !s->rest)
        return 0;
    // The bitwise & runs both resamples even when the first one fails, and the result is their
    // bitwise AND.
    return Points_resample(s->points, n, 0) & Points_resample(s->rest, n, 0);
}

int SD_cpset_fill(SD_ControlPoints* s, void (*at)(double t, float* p))
{
    if (!s || !s->points || !s->rest || !at)
        return 0;
    for (PointList* list : {s->points, s->rest}) {
        const int n = list->count;
        for (int i = 0; i < n; ++i)
            at(n > 1 ? static_cast<double>(i) / (n - 1) : 0.5, list->points[i]);
    }
    return 1;
}

int SD_cpset_default_spline(SD_ControlPoints* s, int n)
{
    if (!s)
        return 0;
    // fresh is taken before the resize creates any missing list; existing lists are only resampled
    // and are filled only when one was missing.
    const bool fresh = !s->points || !s->rest;
    if (!SD_cpset_resize(s, n))
        return 0;
    if (!fresh)
        return 1;
    // A lambda with no captures converts to the plain function pointer SD_cpset_fill takes; both
    // lists get points on the z axis, so n 3 gives z values 0, 10 and 20.
    return SD_cpset_fill(s, [](double t, float* p) {
        p[0] = 0;
        p[1] = 0;
        p[2] = static_cast<float>(20 * t);
    });
}

// ---------------------------------------------------------------- SD_FormulaField

namespace {

FValue field_value()
{
    // Value 1 in the range 0 to 100, style 2, with weights copied from SD_default_weights.
    FValue v{};
    v.value = 1;
    v.min = 0;
    v.max = 100;
    v.style = 2;
    std::memcpy(v.weights, SD_default_weights, sizeof v.weights);
    return v;
}

SF3D_func** slot(SD_FormulaField* f, int i)
{
    // Any index other than 0 or 1 selects func_z.
    return i == 0 ? &f->func_x : i == 1 ? &f->func_y : &f->func_z;
}

// Each formula parsed again from its own text.
bool rebuild_formulas(SD_FormulaField* f)
{
    for (int i = 0; i < 3; ++i) {
        SF3D_func** s = slot(f, i);
        // SD_field_set_formula parses into a new function before it frees the old one, so the text
        // read from the old one stays there during the parse; a failed parse leaves the slot as it
        // was and stops the rebuild, and slots without a formula or text are skipped.
        if (*s && (*s)->text && !SD_field_set_formula(s, (*s)->text))
            return false;
    }
    return true;
}

// Clone of a formula that may be absent; false only when a clone failed.
bool clone_formula(SF3D_func*& dst, const SF3D_func* src)
{
    dst = src ? SF3D_func_copy(src) : nullptr;
    return !src || dst;
}

} // namespace

int SD_field_init(SD_FormulaField* f)
{
    if (!f)
        return 0;
    // The 14 points are the eight corners of the cube from -1 to 1 followed by its six face
    // centres.
    static const float kPatch[14][3] = {
        {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1},
        {1, 1, 1},    {-1, 0, 0},  {1, 0, 0},   {0, -1, 0}, {0, 1, 0},   {0, 0, -1}, {0, 0, 1},
    };
    PointList* patch = list_from(kPatch, 14);
    // A failed allocation returns before f is touched.
    if (!patch)
        return 0;
    const FValue v = field_value();
    f->first = {v, v, v};
    f->second = {v, v, v};
    f->bezier = 0;
    f->flag2 = 0;
    f->patch = patch;
    f->samples = nullptr;
    f->sample_count = 0;
    return 1;
}

int SD_field_free(SD_FormulaField* f)
{
    if (!f)
        return 0;
    SD_fvec3_free(&f->first);
    for (int i = 0; i < 3; ++i) {
        // Slots are nulled after freeing, so a repeated free finds nothing to release.
        SF3D_func_free(*slot(f, i));
        *slot(f, i) = nullptr;
    }
    Points_free(f->patch);
    f->patch = nullptr;
    drop_samples(f->samples, f->sample_count);
    return 1;
}

int SD_field_copy(const SD_FormulaField* src, SD_FormulaField* dst)
{
    if (!src || !dst)
        return 0;
    std::memcpy(dst, src, sizeof *dst);
    // Nothing of src stays shared, whatever step fails below.
    dst->samples = nullptr;
    dst->sample_count = 0;
    dst->func_x = dst->func_y = dst->func_z = nullptr;
    dst->patch = nullptr;
    // Each step returns 0 at the first failure, and the pieces copied so far stay in dst.
    if (!SD_fvec3_copy_settings(&dst->first, &src->first))
        return 0;
    if (!clone_formula(dst->func_x, src->func_x) || !clone_formula(dst->func_y, src->func_y) ||
        !clone_formula(dst->func_z, src->func_z))
        return 0;
    if (!copy_list(dst->patch, src->patch))
        return 0;
    // The cloned formulas are parsed again from their own text.
    return rebuild_formulas(dst) ? 1 : 0;
}

int SD_field_set_formula(SF3D_func** s, const char* text)
{
    if (!s || !text)
        return 0;
    SF3D_func* f = SF3D_func_new();
    if (!f)
        return 0;
    // On a parse failure only the new function is freed; *s is untouched.
    if (!SF3D_func_parse(f, text, nullptr)) {
        SF3D_func_free(f);
        return 0;
    }
    SF3D_func_free(*s);
    *s = f;
    return 1;
}

int SD_field_interpolate(SD_FormulaField* f, void* const* owners, const float* times, int offset, int count,
                         int n, int clamp)
{
    if (!f || !owners || count <= 0)
        return 0;
    // The vector first is interpolated at its own position inside each owner.
    int ok = SD_fvec3_interpolate(&f->first, owners, times, offset + static_cast<int>(offsetof(SD_FormulaField, first)),
                                  count, n, clamp);
    // The old patch samples are dropped whether or not bezier is set, so a non-bezier field ends
    // with none.
    drop_samples(f->samples, f->sample_count);
    if (!f->bezier)
        return ok;
    std::vector<PointList*> lists;
    if (!key_lists(lists, owners, count, offset + static_cast<int>(offsetof(SD_FormulaField, patch))))
        return 0;
    if (!install_samples(f->samples, f->sample_count, lists, times, n, clamp))
        return 0;
    // The result is 1 only when first, the patch sampling and the rebuild all succeeded.
    return ok && rebuild_formulas(f) ? 1 : 0;
}

int SD_field_set_sample(SD_FormulaField* f, int index)
{
    if (!f)
        return 0;
    // The result for first is ignored; the patch is replaced only when bezier is set.
    SD_fvec3_set_sample(&f->first, index);
    if (!f->bezier)
        return 1;
    return take_sample(f->patch, f->samples, f->sample_count, index) ? 1 : 0;
}

int SD_field_propagate(SD_FormulaField* f, void* const* owners, int offset, int count)
{
    if (!f || !owners || count <= 0)
        return 0;
    for (int k = 0; k < count; ++k) {
        if (!owners[k])
            return 0;
        // Each owner's field sits at byte position offset; f itself is skipped.
        auto* other = reinterpret_cast<SD_FormulaField*>(static_cast<char*>(owners[k]) + offset);
        if (other == f)
            continue;
        for (int i = 0; i < 3; ++i) {
            SF3D_func* clone;
            // The other field's old formula is freed only after its clone exists; a failed clone
            // stops the loop and leaves earlier owners already updated.
            if (!clone_formula(clone, *slot(f, i)))
                return 0;
            SF3D_func_free(*slot(other, i));
            *slot(other, i) = clone;
        }
        // Only the formulas and these two flags are copied; the vectors and the patch of the other
        // field stay as they were.
        other->bezier = f->bezier;
        other->flag2 = f->flag2;
    }
    return 1;
}

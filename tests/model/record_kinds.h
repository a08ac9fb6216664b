/*
 * Describes each record kind to the tests in a form that lets them set and compare records field
 * by field. A Kind holds a list of parameter fields (each a byte offset, a parameter type and a
 * member count), the offsets of other pointers and int16 counts, and the family functions wrapped
 * as std::function over void pointers. dump walks those lists to zero every pointer and count slot
 * in a byte copy of the record, then appends what each pointer holds. Two records therefore give
 * the same string only when their plain bytes and their owned contents match, whatever the
 * addresses. randomise walks the same field list to put values inside each parameter's bounds.
 * kinds() gathers the entries through family, primitive_kind, the Script specialisation and
 * larger_kinds.
 */
#pragma once
// The component-type records and the primitive as the tests see them: each
// kind's parameters written out here from the record descriptions (not taken
// from the records' own slot tables), its family operations behind one
// interface, random parameter values and a dump of every field, with owned
// parts dumped by content, for comparing records.
#include "model/key_sampling.h"
#include "model/material.h"
#include "model/mesh_records.h"
#include "model/primitive.h"
#include "model/revo_record.h"
#include "model/script_compile.h"
#include "model/script_record.h"
#include "model/script_value.h"
#include "model/value_records.h"
#include "runtime/formula.h"
#include "runtime/formula3d.h"
#include "runtime/point_list.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace record_kinds {

// R3: three Ranges; FC: a flat curve; FF: a formula field.
enum class P { I, F, R, V3, CP, NL, R3, FC, FF };

struct Field {
    const char* name;
    P kind;
    // Byte offset of the first member. dump steps from here by the size of the field's type for
    // each further member.
    size_t offset;
    int members;   // 2 for a pair
    bool animated; // interpolated and set to samples
    bool stamped = true; // carries the record as its owner
};

// A key node as the primitive's node operations see it.
struct FakeNode {
    // Nodes are created value-initialised, so before stays zero. primitive_kind passes
    // offsetof(FakeNode, primitive), and the primitive functions use it to reach the record inside
    // each node.
    int32_t before;
    SD_Primitive* primitive;
};

struct Kind {
    const char* name;
    size_t size;
    int owner_flags;
    std::vector<Field> fields;
    // dump zeroes these offsets in its byte copy before comparing.
    std::vector<size_t> pointers; // other owned or shared pointers, dumped by content
    std::vector<size_t> counts;   // int16 sample counts that go with them
    std::function<void*()> make;
    std::function<void*(const void*)> copy;
    std::function<int(void*)> release;
    std::function<int(void*, void* const*, const float*, int, int, int)> interpolate;
    std::function<int(void*, int)> sample;
    std::function<int(void*, void* const*, int)> take_over;
    std::function<std::string(const void*)> dump_more; // contents behind `pointers`
    // Turns on what animates only on request (modes, flags); run by randomise.
    std::function<void(void*)> switch_on;
};

template <class T>
T* at(void* rec, size_t offset)
{
    // Reinterprets the bytes at offset as a T. The const overload below keeps reads through a
    // const record const.
    return reinterpret_cast<T*>(static_cast<char*>(rec) + offset);
}

template <class T>
const T* at(const void* rec, size_t offset)
{
    return reinterpret_cast<const T*>(static_cast<const char*>(rec) + offset);
}

inline std::string dump_samples(const SD_Samples* s)
{
    std::ostringstream o;
    // A null pointer gives "-" and an empty set gives "0:", so missing samples and empty samples
    // dump differently.
    if (!s)
        return "-";
    o << s->count << ":";
    for (int i = 0; i < s->count; ++i)
        o << s->data[i] << ",";
    return o.str();
}

inline std::string dump_list(const PointList* l)
{
    std::ostringstream o;
    if (!l)
        return "-";
    o << l->count << ":";
    for (int i = 0; i < l->count; ++i)
        o << l->points[i][0] << " " << l->points[i][1] << " " << l->points[i][2] << ";";
    return o.str();
}

inline std::string dump_lists(PointList* const* lists, int n)
{
    // A null array gives "-", and n of zero with a non-null array gives "", so the two stay
    // distinct.
    std::string s = lists ? "" : "-";
    for (int i = 0; lists && i < n; ++i)
        s += dump_list(lists[i]) + "|";
    return s;
}

inline std::string dump_formula(const SF_func* f)
{
    // The "f:" and "f3:" prefixes tell the two formula types apart. "?" marks a formula without
    // text, unlike "-" for no formula.
    return f ? std::string("f:") + (f->text ? f->text : "?") : "-";
}

inline std::string dump_formula(const SF3D_func* f)
{
    return f ? std::string("f3:") + (f->text ? f->text : "?") : "-";
}

inline void blank(std::vector<unsigned char>& bytes, size_t offset, size_t length)
{
    // Writes only into the byte copy, never into the record.
    std::memset(&bytes[offset], 0, length);
}

inline void dump_fvalue(std::vector<unsigned char>& bytes, size_t off, const FValue* v, std::string& more)
{
    // Blanks the FValue's two pointer slots in the copy, then appends their contents in place of
    // the addresses.
    blank(bytes, off + offsetof(FValue, samples), sizeof(void*));
    blank(bytes, off + offsetof(FValue, formula), sizeof(void*));
    more += dump_samples(v->samples) + dump_formula(v->formula) + ";";
}

// Every byte of the record, with owned pointers replaced by what they hold.
inline std::string dump(const Kind& k, const void* rec)
{
    const auto* base = static_cast<const unsigned char*>(rec);
    std::vector<unsigned char> bytes(base, base + k.size);
    std::string more;
    for (const Field& f : k.fields) {
        for (int m = 0; m < f.members; ++m) {
            switch (f.kind) {
            case P::I: {
                size_t off = f.offset + m * sizeof(IValue);
                blank(bytes, off + offsetof(IValue, samples), sizeof(void*));
                more += dump_samples(at<IValue>(rec, off)->samples) + ";";
                break;
            }
            case P::F: {
                size_t off = f.offset + m * sizeof(FValue);
                dump_fvalue(bytes, off, at<FValue>(rec, off), more);
                break;
            }
            case P::V3:
                for (int c = 0; c < 3; ++c) {
                    // The components are read as three consecutive FValues from the start of each
                    // SD_FVec3. For member 1, component 2, the offset is f.offset +
                    // sizeof(SD_FVec3) + 2 * sizeof(FValue).
                    size_t off = f.offset + m * sizeof(SD_FVec3) + c * sizeof(FValue);
                    dump_fvalue(bytes, off, at<FValue>(rec, off), more);
                }
                break;
            case P::R:
            case P::R3:
                for (int c = 0; c < (f.kind == P::R3 ? 3 : 1); ++c) {
                    // Members step by sizeof(SD_Range3) for R3 and by sizeof(Range) for R.
                    // Components step by sizeof(Range), so R3 member 0, component 1 sits at
                    // f.offset + sizeof(Range).
                    size_t off = f.offset + m * (f.kind == P::R3 ? sizeof(SD_Range3) : sizeof(Range)) +
                                 c * sizeof(Range);
                    const Range* r = at<Range>(rec, off);
                    blank(bytes, off + offsetof(Range, formula), sizeof(void*));
                    blank(bytes, off + offsetof(Range, begin_samples), sizeof(void*));
                    blank(bytes, off + offsetof(Range, end_samples), sizeof(void*));
                    more += dump_formula(r->formula) + dump_samples(r->begin_samples) + dump_samples(r->end_samples);
                }
                break;
            case P::FC: {
                // FC, FF, CP and NL read at f.offset and ignore m. The CP and NL entries in
                // kinds() give them one member.
                const auto* c = at<SD_FlatCurve>(rec, f.offset);
                blank(bytes, f.offset + offsetof(SD_FlatCurve, points), sizeof(void*));
                blank(bytes, f.offset + offsetof(SD_FlatCurve, samples), sizeof(void*));
                // Sample counts are int16, so only two bytes are blanked.
                blank(bytes, f.offset + offsetof(SD_FlatCurve, sample_count), sizeof(int16_t));
                more += dump_list(c->points) + dump_lists(c->samples, c->sample_count);
                break;
            }
            case P::FF: {
                const auto* c = at<SD_FormulaField>(rec, f.offset);
                for (size_t p : {offsetof(SD_FormulaField, func_x), offsetof(SD_FormulaField, func_y),
                                 offsetof(SD_FormulaField, func_z), offsetof(SD_FormulaField, patch),
                                 offsetof(SD_FormulaField, samples)})
                    blank(bytes, f.offset + p, sizeof(void*));
                blank(bytes, f.offset + offsetof(SD_FormulaField, sample_count), sizeof(int16_t));
                more += dump_formula(c->func_x) + dump_formula(c->func_y) + dump_formula(c->func_z);
                more += dump_list(c->patch) + dump_lists(c->samples, c->sample_count);
                for (const SD_FVec3* g : {&c->first, &c->second})
                    for (const FValue* v : {&g->x, &g->y, &g->z})
                        dump_fvalue(bytes, f.offset + static_cast<size_t>(reinterpret_cast<const char*>(v) -
                                                                          reinterpret_cast<const char*>(c)),
                                    v, more);
                break;
            }
            case P::CP: {
                const auto* c = at<SD_ControlPoints>(rec, f.offset);
                for (size_t p : {offsetof(SD_ControlPoints, points), offsetof(SD_ControlPoints, rest),
                                 offsetof(SD_ControlPoints, samples)})
                    blank(bytes, f.offset + p, sizeof(void*));
                blank(bytes, f.offset + offsetof(SD_ControlPoints, sample_count), sizeof(int16_t));
                more += dump_list(c->points) + dump_list(c->rest) + dump_lists(c->samples, c->sample_count);
                dump_fvalue(bytes, f.offset + offsetof(SD_ControlPoints, curve), &c->curve, more);
                dump_fvalue(bytes, f.offset + offsetof(SD_ControlPoints, second), &c->second, more);
                break;
            }
            case P::NL: {
                // The list pointer itself is blanked. Used slots are dumped by name, with "_" for
                // an empty slot.
                blank(bytes, f.offset, sizeof(void*));
                SD_NameList* list = *at<SD_NameList*>(rec, f.offset);
                for (int i = 0; list && i < list->used; ++i)
                    more += list->slots[i] ? std::string(list->slots[i]->name) + "," : "_,";
                more += ";";
                break;
            }
            }
        }
    }
    for (size_t p : k.pointers)
        blank(bytes, p, sizeof(void*));
    for (size_t p : k.counts)
        blank(bytes, p, sizeof(int16_t));
    if (k.dump_more)
        more += k.dump_more(rec);
    std::ostringstream o;
    // Each byte becomes its decimal value and a dot, and "#" separates the bytes from the contents
    // part, so the two parts cannot run together.
    for (unsigned char b : bytes)
        o << static_cast<int>(b) << ".";
    return o.str() + "#" + more;
}

inline std::string dump_table(const SD_ValueTable* t)
{
    // A null table gives "-". Each entry shows its name, type, count and current position, then
    // the bounds that belong to its type.
    if (!t)
        return "-";
    std::ostringstream o;
    o << t->count << ":";
    for (int i = 0; i < t->count; ++i) {
        const SD_Value& e = t->items[i];
        o << e.name << "/" << e.type << "/" << e.count << "/" << e.current << "/";
        if (e.type == SD_VALUE_FVALUE)
            o << e.param.f.value << "[" << e.param.f.min << "," << e.param.f.max << "]" << e.param.f.follower.offset;
        else if (e.type == SD_VALUE_RANGE)
            o << e.param.r.begin << ".." << e.param.r.end << "[" << e.param.r.begin_min << "," << e.param.r.begin_max
              << "]";
        else if (e.type == SD_VALUE_IVALUE)
            o << e.param.i.value << "[" << e.param.i.min << "," << e.param.i.max << "]";
        o << ";";
    }
    return o.str();
}

// ---------------------------------------------------------------- random values

inline float uniform(std::mt19937& rng, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

inline void randomise_fvalue(std::mt19937& rng, FValue* v)
{
    // The drawn value lies in [min, max) and is then normalised.
    v->value = uniform(rng, v->min, v->max);
    SD_fvalue_normalise(v);
}

// Random values inside every parameter's bounds, the followers at rest
// there; one float parameter gets a shaping formula.
inline void randomise(std::mt19937& rng, const Kind& k, void* rec)
{
    // Only the first P::F field in list order gets the formula, and any formula already there is
    // freed first.
    bool formula_given = false;
    // Each field is written only at f.offset, so of a pair only the first member changes. An R3
    // field steps across its three Ranges.
    for (const Field& f : k.fields) {
        switch (f.kind) {
        case P::I: {
            auto* v = at<IValue>(rec, f.offset);
            // The integer draw includes both min and max.
            v->value = std::uniform_int_distribution<int>(v->min, v->max)(rng);
            SD_ivalue_normalise(v);
            break;
        }
        case P::F: {
            auto* v = at<FValue>(rec, f.offset);
            randomise_fvalue(rng, v);
            if (!formula_given) {
                SF_func_free(v->formula);
                v->formula = SF_func_new();
                SF_func_parse(v->formula, "x*2+1");
                formula_given = true;
            }
            break;
        }
        case P::V3: {
            auto* v = at<SD_FVec3>(rec, f.offset);
            randomise_fvalue(rng, &v->x);
            randomise_fvalue(rng, &v->y);
            randomise_fvalue(rng, &v->z);
            break;
        }
        case P::R:
        case P::R3:
            for (int c = 0; c < (f.kind == P::R3 ? 3 : 1); ++c) {
                auto* r = at<Range>(rec, f.offset + c * sizeof(Range));
                // Begin and end are drawn independently from their own bounds, and the Range is
                // normalised afterwards.
                r->begin = uniform(rng, r->begin_min, r->begin_max);
                r->end = uniform(rng, r->end_min, r->end_max);
                SD_range_normalise(r);
            }
            break;
        case P::FC: {
            PointList* l = at<SD_FlatCurve>(rec, f.offset)->points;
            for (int i = 0; l && i < l->count; ++i)
                l->points[i][1] = uniform(rng, 0, 1);
            break;
        }
        case P::FF: {
            auto* c = at<SD_FormulaField>(rec, f.offset);
            randomise_fvalue(rng, &c->first.x);
            randomise_fvalue(rng, &c->first.y);
            randomise_fvalue(rng, &c->first.z);
            for (int i = 0; c->patch && i < c->patch->count; ++i)
                c->patch->points[i][2] = uniform(rng, -1, 1);
            break;
        }
        case P::CP: {
            auto* c = at<SD_ControlPoints>(rec, f.offset);
            for (int i = 0; c->points && i < c->points->count; ++i)
                c->points->points[i][1] = uniform(rng, -1, 1);
            break;
        }
        // Each call adds one more "Member" entry, so randomising a record twice adds two.
        case P::NL: SD_namelist_add(*at<SD_NameList*>(rec, f.offset), "Member"); break;
        }
    }
    if (k.switch_on)
        k.switch_on(rec);
}

// ---------------------------------------------------------------- the kinds

template <class T>
Kind family(const char* name, std::vector<Field> fields, T* (*make)(), T* (*copy)(const T*), int (*release)(T*),
            int (*interpolate)(T*, void* const*, const float*, int, int, int), int (*sample)(T*, int),
            int (*take_over)(T*, void* const*, int))
{
    // Every family kind gets owner_flags 2. pointers, counts, dump_more and switch_on stay empty
    // unless the caller fills them after this returns.
    Kind k;
    k.name = name;
    k.size = sizeof(T);
    k.owner_flags = 2;
    k.fields = std::move(fields);
    // The typed function pointers are captured by value, and each lambda casts the void pointer
    // back to T before calling.
    k.make = [make] { return static_cast<void*>(make()); };
    k.copy = [copy](const void* r) { return static_cast<void*>(copy(static_cast<const T*>(r))); };
    k.release = [release](void* r) { return release(static_cast<T*>(r)); };
    k.interpolate = [interpolate](void* r, void* const* keys, const float* t, int c, int n, int clamp) {
        return interpolate(static_cast<T*>(r), keys, t, c, n, clamp);
    };
    k.sample = [sample](void* r, int i) { return sample(static_cast<T*>(r), i); };
    k.take_over = [take_over](void* s, void* const* t, int c) { return take_over(static_cast<T*>(s), t, c); };
    return k;
}

// Uses the stringised member name and its offsetof value. stamped keeps its default of true.
#define FIELD(T, member, kind, members, animated) Field{#member, kind, offsetof(T, member), members, animated}

inline Kind primitive_kind()
{
    using T = SD_Primitive;
    Kind k;
    k.name = "Primitive";
    k.size = sizeof(T);
    // The primitive gets owner_flags 4, where family kinds get 2.
    k.owner_flags = 4;
    k.fields = {
        FIELD(T, texture_speed, P::F, 2, false),   FIELD(T, alpha, P::F, 2, true),
        FIELD(T, torus_minor, P::F, 2, false),     FIELD(T, resolution, P::F, 2, false),
        FIELD(T, attractor_center, P::F, 2, true), FIELD(T, attractor_strength, P::F, 2, true),
        FIELD(T, attractor_hot_spot, P::V3, 2, true), FIELD(T, displace, P::R, 1, true),
        FIELD(T, texture_scale_s, P::F, 2, false), FIELD(T, texture_scale_t, P::F, 2, false),
        FIELD(T, texture_shift_s, P::F, 2, false), FIELD(T, texture_shift_t, P::F, 2, false),
        FIELD(T, points, P::I, 2, true),           FIELD(T, points2, P::I, 2, false),
        FIELD(T, color_select, P::F, 2, false),
    };
    k.pointers = {offsetof(T, material),     offsetof(T, transform),    offsetof(T, profile),
                  offsetof(T, profile_rest), offsetof(T, point_sizes),  offsetof(T, point_second),
                  offsetof(T, profile_samples), offsetof(T, color_spline)};
    k.make = [] { return static_cast<void*>(SD_primitive_new("Undefined")); };
    k.copy = [](const void* r) { return static_cast<void*>(SD_primitive_copy(static_cast<const T*>(r))); };
    k.release = [](void* r) { return SD_primitive_free(static_cast<T*>(r)); };
    k.interpolate = [](void* r, void* const* keys, const float* t, int c, int n, int clamp) {
        // Each key record is wrapped in a FakeNode, and the node pointers plus the primitive's
        // offset are passed on. The nodes live only for this call.
        std::vector<FakeNode> nodes(static_cast<size_t>(c));
        std::vector<void*> ptrs(static_cast<size_t>(c));
        for (int i = 0; i < c; ++i) {
            nodes[i].primitive = static_cast<T*>(keys[i]);
            ptrs[i] = &nodes[i];
        }
        return SD_primitive_interpolate(static_cast<T*>(r), ptrs.data(), t, offsetof(FakeNode, primitive), c, n,
                                        clamp);
    };
    k.sample = [](void* r, int i) { return SD_primitive_set_sample(static_cast<T*>(r), i); };
    k.take_over = [](void* s, void* const* targets, int c) {
        // A null array or a non-positive count is passed straight on, so the primitive function
        // sees the same null or zero the caller gave.
        if (!targets || c <= 0)
            return SD_primitive_take_over(static_cast<T*>(s), targets, offsetof(FakeNode, primitive), c);
        // A null entry in targets becomes a node whose primitive is null, not a null node pointer.
        std::vector<FakeNode> nodes(static_cast<size_t>(c));
        std::vector<void*> ptrs(static_cast<size_t>(c));
        for (int i = 0; i < c; ++i) {
            nodes[i].primitive = static_cast<T*>(targets[i]);
            ptrs[i] = &nodes[i];
        }
        return SD_primitive_take_over(static_cast<T*>(s), ptrs.data(), offsetof(FakeNode, primitive), c);
    };
    k.dump_more = [](const void* r) {
        const T* p = static_cast<const T*>(r);
        std::ostringstream o;
        o << dump_list(p->profile) << dump_list(p->profile_rest) << "/";
        // point_sizes and point_second are read for point_buffer_count entries each.
        for (int i = 0; i < p->point_buffer_count; ++i)
            o << p->point_sizes[i] << "," << p->point_second[i] << ";";
        o << dump_lists(p->profile_samples, p->profile_sample_count);
        if (p->material) {
            o << p->material->entry.name;
            for (float f : p->material->entry.list)
                o << f << ",";
        }
        // The transform is compared by each value and the x bounds of its three vectors. The
        // colour spline is compared only by whether it is there.
        if (p->transform)
            for (const SD_FVec3* g : {&p->transform->rotate, &p->transform->translate, &p->transform->scale})
                o << g->x.value << "," << g->y.value << "," << g->z.value << "[" << g->x.min << "," << g->x.max << "]";
        o << (p->color_spline ? "spline" : "-");
        return o.str();
    };
    return k;
}

// Supplies the remaining kinds, which kinds() appends last.
std::vector<Kind> larger_kinds();

inline std::vector<Kind> kinds()
{
    // Builds a fresh vector on every call. Simple and Import have no field list, so their
    // comparison rests on the raw bytes.
    std::vector<Kind> all;
    all.push_back(family<SD_Simple>("Simple", {}, SD_simple_new, SD_simple_copy, SD_simple_free,
                                    SD_simple_interpolate, SD_simple_set_sample, SD_simple_take_over));
    {
        using T = SD_Hydra;
        all.push_back(family<T>("Hydra",
                                {FIELD(T, fan, P::R, 2, true), FIELD(T, twist, P::R, 2, true),
                                 FIELD(T, spin, P::R, 2, true), FIELD(T, scale, P::R, 2, true),
                                 FIELD(T, trans, P::R, 2, true), FIELD(T, flap, P::R, 2, true),
                                 FIELD(T, number, P::F, 2, true)},
                                SD_hydra_new, SD_hydra_copy, SD_hydra_free, SD_hydra_interpolate,
                                SD_hydra_set_sample, SD_hydra_take_over));
    }
    {
        using T = SD_Wreath;
        all.push_back(family<T>("Wreath", {FIELD(T, translation, P::F, 2, true), FIELD(T, number, P::F, 2, true)},
                                SD_wreath_new, SD_wreath_copy, SD_wreath_free, SD_wreath_interpolate,
                                SD_wreath_set_sample, SD_wreath_take_over));
    }
    {
        using T = SD_MetaMesh;
        all.push_back(family<T>("MetaMesh",
                                {FIELD(T, knots, P::NL, 1, false), FIELD(T, edge_points, P::I, 2, true),
                                 FIELD(T, edge_radius, P::F, 2, true)},
                                SD_metamesh_new, SD_metamesh_copy, SD_metamesh_free, SD_metamesh_interpolate,
                                SD_metamesh_set_sample, SD_metamesh_take_over));
    }
    {
        using T = SD_Instance;
        all.push_back(family<T>("Instance",
                                {FIELD(T, life, P::F, 2, true), FIELD(T, barrier, P::F, 2, false),
                                 FIELD(T, begin_rand_offset, P::F, 2, true),
                                 FIELD(T, end_rand_offset, P::F, 2, true)},
                                SD_instance_new, SD_instance_copy, SD_instance_free, SD_instance_interpolate,
                                SD_instance_set_sample, SD_instance_take_over));
    }
    {
        using T = SD_PhiBall;
        all.push_back(family<T>("PhiBall",
                                {FIELD(T, fan, P::R, 2, true), FIELD(T, scale, P::R, 2, true),
                                 FIELD(T, trans, P::R, 2, true), FIELD(T, angle, P::R, 2, true),
                                 FIELD(T, radius, P::F, 2, true), FIELD(T, number, P::F, 2, true),
                                 FIELD(T, influence, P::F, 2, true)},
                                SD_phiball_new, SD_phiball_copy, SD_phiball_free, SD_phiball_interpolate,
                                SD_phiball_set_sample, SD_phiball_take_over));
    }
    {
        using T = SD_Revo;
        all.push_back(family<T>("Revo", {FIELD(T, points, P::I, 2, true), FIELD(T, shape_knots, P::CP, 1, true)},
                                SD_revo_new, SD_revo_copy, SD_revo_free, SD_revo_interpolate, SD_revo_set_sample,
                                SD_revo_take_over));
    }
    {
        using T = SD_Import;
        Kind k = family<T>("Import", {}, SD_import_new, SD_import_copy, SD_import_free, SD_import_interpolate,
                           SD_import_set_sample, SD_import_take_over);
        all.push_back(k); // the mesh pointer is shared and compared as it is
    }
    {
        using T = SD_Prune;
        all.push_back(family<T>("Prune", {FIELD(T, prunes, P::NL, 1, false)}, SD_prune_new, SD_prune_copy,
                                SD_prune_free, SD_prune_interpolate, SD_prune_set_sample, SD_prune_take_over));
    }
    {
        using T = SD_Script;
        Kind k = family<T>("Script", {FIELD(T, number, P::F, 2, true)}, SD_script_new, SD_script_copy,
                           SD_script_free, SD_script_interpolate, SD_script_set_sample, SD_script_take_over);
        // Text, environment and saved-table pointers are blanked. dump_more compares the text and
        // the three value tables in their place.
        k.pointers = {offsetof(T, text), offsetof(T, env), offsetof(T, saved)};
        k.dump_more = [](const void* r) {
            const T* s = static_cast<const T*>(r);
            return std::string(s->text ? s->text : "-") + dump_table(s->env ? s->env->parameters : nullptr) +
                   dump_table(s->env ? s->env->variables : nullptr) + dump_table(s->saved);
        };
        all.push_back(k);
    }
    all.push_back(primitive_kind());
    for (Kind& k : larger_kinds())
        all.push_back(std::move(k));
    return all;
}

#undef FIELD

} // namespace record_kinds

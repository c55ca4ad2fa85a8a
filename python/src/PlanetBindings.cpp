// Planet and Layer: the planet record as Python sees it. Every field has
// two names, the key of the planet file (the record's own German name,
// "Wasseranteil") and an English alias ("sea_level"); both read and write
// the same value. Setters take only values that a planet file could give:
// finite numbers, whole numbers within 32 bits, a name on one line.
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "Bindings.h"
#include "formats/FileError.h"
#include "formats/PlanetFile.h"
#include "planet/Random.h"
#include "planet/UnitPlanet.h"

namespace VendrolaPython {

using UnitPlanet::NoiseRec;
using UnitPlanet::PlanetRec;

namespace {

// The bare class name for the refusal messages, without its module: setting Radius to the text "5"
// ends in "Radius: a number, not str".
std::string TypeName(const py::handle& value) {
  return py::str(py::type::of(value).attr("__name__"));
}

// The start planet, as the tool makes it before anything else: the first
// value of a fresh generator drawn.
PlanetRec StartPlanet() {
  PlanetRec p;
  // The generator lives only for this call, so each start planet begins from the same generator
  // state and draws nothing from the random() planets made elsewhere.
  RandomGenerator rng;
  DefaultPlanet(p, rng);
  return p;
}

// Turns the Python argument into the one separator character. Only the two one-character strings
// pass, so an empty or longer text is refused before decimal[0] is read.
char DecimalArgument(const std::string& decimal) {
  if (decimal != "." && decimal != ",") {
    throw py::value_error("decimal: '.' or ',', not '" + decimal + "'");
  }
  return decimal[0];
}

// A field of a record: its two names and how Python reads and writes it.
template <class Rec>
struct Field {
  const char* key;
  const char* alias;  // nullptr where the key is already English
  const char* doc;
  // get builds a new Python object from the record. set checks the value first and assigns last,
  // so a refused value throws and leaves the field as it was.
  std::function<py::object(const Rec&)> get;
  std::function<void(Rec&, const py::handle&)> set;
};

// Makes the table entry for a double member. The member pointer is captured, so one template
// serves planet, layer and erosion records alike; key is captured as a bare pointer for the
// messages and must outlive the entry, as the string literals in the tables do.
template <class Rec>
Field<Rec> Real(const char* key, const char* alias, double Rec::*member, const char* doc) {
  return {key, alias, doc, [member](const Rec& r) -> py::object { return py::float_(r.*member); },
          [key, member](Rec& r, const py::handle& v) {
            // Checked by type before the cast, so that text such as "5" is refused instead of
            // converted. Python's bool is a subclass of int, so True passes here and is stored as
            // 1.0.
            if (!py::isinstance<py::float_>(v) && !py::isinstance<py::int_>(v)) {
              throw py::type_error(std::string(key) + ": a number, not " + TypeName(v));
            }
            const double d = v.cast<double>();
            // NaN and the infinities are ordinary Python floats and pass the type check, so they
            // have to be caught here.
            if (!std::isfinite(d)) {
              throw py::value_error(std::string(key) + ": " + std::string(py::repr(v)) +
                                    " is not a finite number");
            }
            r.*member = d;
          }};
}

// The same for a 32-bit member. A float is refused even when it is whole: 3.0 raises TypeError, 3
// is stored.
template <class Rec>
Field<Rec> Whole(const char* key, const char* alias, std::int32_t Rec::*member, const char* doc) {
  return {key, alias, doc, [member](const Rec& r) -> py::object { return py::int_(r.*member); },
          [key, member](Rec& r, const py::handle& v) {
            if (!py::isinstance<py::int_>(v)) {
              throw py::type_error(std::string(key) + ": a whole number, not " + TypeName(v));
            }
            long long n = 0;
            int overflow = 0;
            // For an int too large for long long this call raises nothing: it returns -1 and sets
            // overflow to 1 or -1. Both tests below are therefore needed. 2**70 gives n = -1,
            // which lies within 32 bits, and only overflow refuses it; 2**31 gives overflow 0 and
            // n = 2147483648, and only the upper limit refuses it.
            n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
            if (overflow != 0 || n < std::numeric_limits<std::int32_t>::min() ||
                n > std::numeric_limits<std::int32_t>::max()) {
              throw py::value_error(std::string(key) + ": " + std::string(py::repr(v)) +
                                    " is outside -2147483648..2147483647");
            }
            r.*member = static_cast<std::int32_t>(n);
          }};
}

// The same for a bool member. Besides True and False it takes any int by its truth value, so 0
// clears the flag and 2 sets it; None, text and floats are refused.
template <class Rec>
Field<Rec> Flag(const char* key, const char* alias, bool Rec::*member, const char* doc) {
  return {key, alias, doc, [member](const Rec& r) -> py::object { return py::bool_(r.*member); },
          [key, member](Rec& r, const py::handle& v) {
            if (!py::isinstance<py::bool_>(v) && !py::isinstance<py::int_>(v)) {
              throw py::type_error(std::string(key) + ": True or False, not " + TypeName(v));
            }
            r.*member = py::cast<bool>(py::bool_(py::reinterpret_borrow<py::object>(v)));
          }};
}

// The name: text of one line. A name read from a file that is not UTF-8 is
// shown as Latin-1 (as the raster files' metadata takes it); bytes set it
// unchanged.
Field<PlanetRec> NameField() {
  return {"Name", "name", "The planet's name (one line of text)",
          [](const PlanetRec& r) -> py::object {
            // Decoded by hand, because the record holds plain bytes that need not be UTF-8, while
            // pybind11's own string conversion would raise on them.
            PyObject* s = PyUnicode_DecodeUTF8(r.Name.data(), static_cast<Py_ssize_t>(r.Name.size()),
                                               "strict");
            if (s == nullptr) {
              // The failed decoding leaves a Python error pending, which must be cleared before
              // the next call. Latin-1 gives every byte a character, so the second attempt does
              // not fail on the content: the single byte FC, invalid as UTF-8, is shown as "ü".
              PyErr_Clear();
              s = PyUnicode_DecodeLatin1(r.Name.data(), static_cast<Py_ssize_t>(r.Name.size()),
                                         "strict");
            }
            if (s == nullptr) throw py::error_already_set();
            // Both decoders return a new reference, which is taken over here; borrowing it would
            // leak one string at each read.
            return py::reinterpret_steal<py::object>(s);
          },
          [](PlanetRec& r, const py::handle& v) {
            std::string text;
            if (py::isinstance<py::bytes>(v)) {
              text = v.cast<std::string>();
            } else if (py::isinstance<py::str>(v)) {
              // A str is stored as UTF-8. A name shown through the Latin-1 fallback and then set
              // again as str therefore changes its bytes: FC comes back as C3 BC. Setting it as
              // bytes keeps FC.
              text = v.cast<std::string>();
            } else {
              throw py::type_error("Name: a str, not " + TypeName(v));
            }
            // The length 3 is given because a string built from the literal alone would end before
            // its zero byte, and names containing one would pass.
            if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
              throw py::value_error("Name: one line of text, without line breaks or zero bytes");
            }
            r.Name = text;
          }};
}

// The one table behind the Python properties, to_dict, from_dict and pickling of a planet. A
// member of the record that is missing here is not carried through a dict or a pickle and comes
// back with its start value. The table is built at the first call and never changed, so pointers
// to its entries stay valid.
const std::vector<Field<PlanetRec>>& PlanetFields() {
  static const std::vector<Field<PlanetRec>> fields{
      NameField(),
      Real<PlanetRec>("Radius", "radius", &PlanetRec::Radius, "Radius in km"),
      Real<PlanetRec>("MittlereTemperatur", "mean_temperature", &PlanetRec::MittlereTemperatur,
                      "Mean temperature, degrees C"),
      Real<PlanetRec>("TemperaturDifferenz", "temperature_span", &PlanetRec::TemperaturDifferenz,
                      "Span between the highest and lowest temperature, degrees C"),
      Real<PlanetRec>("Wasseranteil", "sea_level", &PlanetRec::Wasseranteil,
                      "Heights (0..1) below it are sea"),
      Real<PlanetRec>("Einwohner", "inhabitants", &PlanetRec::Einwohner, "Carried value"),
      Whole<PlanetRec>("Stadium", "stage", &PlanetRec::Stadium, "Carried value"),
      Whole<PlanetRec>("System", "system", &PlanetRec::System, "Carried value"),
      Real<PlanetRec>("Ambient", "ambient", &PlanetRec::Ambient, "Ambient share of the light"),
      Real<PlanetRec>("Diffus", "diffuse", &PlanetRec::Diffus, "Directional share of the light"),
      Real<PlanetRec>("Glanz", "gloss", &PlanetRec::Glanz, "Carried value"),
      Real<PlanetRec>("Blur", "blur", &PlanetRec::Blur, "Carried value"),
      Real<PlanetRec>("x", nullptr, &PlanetRec::x, "Carried value"),
      Real<PlanetRec>("y", nullptr, &PlanetRec::y, "Carried value"),
      Real<PlanetRec>("Drehung", "turn", &PlanetRec::Drehung,
                      "Radians: turn within the view plane"),
      Real<PlanetRec>("Neigung", "tilt", &PlanetRec::Neigung, "Radians: tilt"),
      Real<PlanetRec>("Schwenkung", "swing", &PlanetRec::Schwenkung, "Radians: swing"),
      Real<PlanetRec>("LichtX", "light_x", &PlanetRec::LichtX, "Direction toward the light, x"),
      Real<PlanetRec>("LichtY", "light_y", &PlanetRec::LichtY, "Direction toward the light, y"),
      Real<PlanetRec>("LichtZ", "light_z", &PlanetRec::LichtZ, "Direction toward the light, z"),
  };
  return fields;
}

// The table for one layer, used for all four. The setters check only type, finiteness and the
// 32-bit range, so a Typ of 9 is stored although the text names 0..5.
const std::vector<Field<NoiseRec>>& LayerFields() {
  static const std::vector<Field<NoiseRec>> fields{
      Flag<NoiseRec>("vorhanden", "present", &NoiseRec::vorhanden, "The layer takes part"),
      Real<NoiseRec>("Anteil", "weight", &NoiseRec::Anteil, "Weight when joining the others"),
      Whole<NoiseRec>("Verknuepfung", "combination", &NoiseRec::Verknuepfung,
                      "1 adds the layer, 2 multiplies it in; other values leave the heights"),
      Whole<NoiseRec>("Typ", "type", &NoiseRec::Typ, "Landscape type 0..5"),
      Whole<NoiseRec>("Seed", "seed", &NoiseRec::Seed, "Seed of the noise tables"),
      Real<NoiseRec>("Anstieg", "lacunarity", &NoiseRec::Anstieg,
                     "Frequency factor per octave"),
      Real<NoiseRec>("Offset", "offset", &NoiseRec::Offset,
                     "Offset of types 2..4, ridge level of type 5"),
      Real<NoiseRec>("FracDim", "fractal_dimension", &NoiseRec::FracDim,
                     "Spectral exponent of the octave series"),
      Real<NoiseRec>("Gamma", "gamma", &NoiseRec::Gamma, "Gamma of the normalized heights"),
      Flag<NoiseRec>("Invertieren", "invert", &NoiseRec::Invertieren,
                     "Turn the layer's heights upside down"),
      Real<NoiseRec>("SchnittU", "lower_cut", &NoiseRec::SchnittU, "Lower cut: maps to 0"),
      Real<NoiseRec>("SchnittO", "upper_cut", &NoiseRec::SchnittO, "Upper cut: maps to 1"),
  };
  return fields;
}

// Gives the class one property for each field and a second one for its alias. Both run the same
// pair of functions, so neither name can drift from the other.
template <class Rec>
void BindFields(py::class_<Rec>& c, const std::vector<Field<Rec>>& fields) {
  for (const Field<Rec>& f : fields) {
    // The functions are copied into the lambdas, which pybind11 keeps as long as the class exists,
    // so the bindings do not depend on the table passed in.
    auto get = [g = f.get](const Rec& r) { return g(r); };
    // The value is taken as a plain py::object, so every type reaches the field's own setter and
    // is refused with a message that names the key.
    auto set = [s = f.set](Rec& r, const py::object& v) { s(r, v); };
    c.def_property(f.key, get, set, f.doc);
    if (f.alias != nullptr) c.def_property(f.alias, get, set, f.doc);
  }
}

// The field named key or alias, or nullptr.
template <class Rec>
const Field<Rec>* FieldNamed(const std::vector<Field<Rec>>& fields, const std::string& name) {
  for (const Field<Rec>& f : fields) {
    // The alias is tested for nullptr first, since x and y have none and a string must not be
    // compared with a null pointer.
    if (name == f.key || (f.alias != nullptr && name == f.alias)) return &f;
  }
  return nullptr;
}

// Each value appears once, under its file key and in table order; aliases are left out, so the
// dict can go back through SetFields without naming a field twice.
template <class Rec>
py::dict FieldsToDict(const Rec& r, const std::vector<Field<Rec>>& fields) {
  py::dict d;
  for (const Field<Rec>& f : fields) d[f.key] = f.get(r);
  return d;
}

// Sets the fields in the order of the dict. When key and alias are both present the later entry
// wins: {"Radius": 1, "radius": 2} gives 2. An exception leaves the earlier entries already set in
// r, so the caller should pass a record it can drop, as PlanetFromDict does.
template <class Rec>
void SetFields(Rec& r, const std::vector<Field<Rec>>& fields, const py::dict& d,
               std::initializer_list<std::string_view> skip = {}) {
  for (const auto& [key, value] : d) {
    const std::string name = py::str(key);
    // The names in skip belong to nested parts that the caller reads itself; without this they
    // would be refused as unknown fields.
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    const Field<Rec>* f = FieldNamed(fields, name);
    if (f == nullptr) throw py::value_error("unknown field '" + name + "'");
    f->set(r, value);
  }
}

// The erosion's fields: the planet file's keys, the tool's names as aliases.
const std::vector<Field<UnitPlanet::ErosionRec>>& ErosionFields() {
  using UnitPlanet::ErosionRec;
  // Here the key "Erosion" is the number of steps, not the whole record. In the planet's dict it
  // stands one level down, as d["erosion"]["Erosion"].
  static const std::vector<Field<ErosionRec>> fields{
      Whole<ErosionRec>("Erosion", "steps", &ErosionRec::steps, "Steps; 0 is off"),
      Real<ErosionRec>("ErosionJahre", "years", &ErosionRec::years, "Years a step"),
      Real<ErosionRec>("ErosionK", "k", &ErosionRec::k, "Erodibility K of the stream-power law"),
      Real<ErosionRec>("ErosionM", "m", &ErosionRec::m, "Exponent m of the upstream area"),
      Real<ErosionRec>("ErosionN", "n", &ErosionRec::n, "Exponent n of the slope"),
      Real<ErosionRec>("Diffusion", "diffusion", &ErosionRec::diffusion,
                       "Hillslope diffusivity D, m2 a year"),
      Real<ErosionRec>("Hebung", "uplift", &ErosionRec::uplift, "Uplift of the land, m a year"),
  };
  return fields;
}

// The planet by file keys, its layers as a list of four such dicts under
// "layers" and its erosion as one under "erosion"; with nameBytes the name
// as the bytes the record holds.
py::dict PlanetToDict(const PlanetRec& p, bool nameBytes) {
  py::dict d = FieldsToDict(p, PlanetFields());
  // Replaces the str that FieldsToDict has just entered. Pickling asks for this, since a name that
  // is not UTF-8 would come back from a str with other bytes; to_dict() keeps the readable str.
  if (nameBytes) d["Name"] = py::bytes(p.Name);
  py::list layers;
  for (const NoiseRec& l : p.Layers) layers.append(FieldsToDict(l, LayerFields()));
  d["layers"] = layers;
  d["erosion"] = FieldsToDict(p.Erosion, ErosionFields());
  return d;
}

// The start planet with the fields of d (keys or aliases) set; "layers", when
// present, a sequence of up to four dicts for layers 1, 2, ...
PlanetRec PlanetFromDict(const py::dict& d) {
  PlanetRec p = StartPlanet();
  // Works on a local planet, so a bad field anywhere in d raises and no half-filled planet reaches
  // Python.
  SetFields(p, PlanetFields(), d, {"layers", "erosion"});
  if (d.contains("erosion")) SetFields(p.Erosion, ErosionFields(), d["erosion"].cast<py::dict>());
  if (d.contains("layers")) {
    const py::sequence layers = d["layers"].cast<py::sequence>();
    // Must come before the loop, which uses the position in the sequence directly as the index
    // into p.Layers.
    if (layers.size() > UnitPlanet::LayerCount) {
      throw py::value_error("layers: at most 4, not " + std::to_string(layers.size()));
    }
    for (std::size_t k = 0; k < layers.size(); ++k) {
      // Only the named fields change. Layers beyond the end of the sequence keep their start
      // values, and an empty dict skips a layer: [{}, {"Seed": 7}] changes only the seed of layer
      // 2.
      SetFields(p.Layers[k], LayerFields(), layers[k].cast<py::dict>());
    }
  }
  return p;
}

// Counts from 1, unlike the layers tuple: 1 is the first layer, 0 and 5 raise IndexError. The
// reference points into p and is valid only as long as p is.
NoiseRec& LayerAt(PlanetRec& p, int k) {
  if (k < 1 || k > UnitPlanet::LayerCount) {
    throw py::index_error("layer: 1 to 4, not " + std::to_string(k));
  }
  return p.NumberedLayer(k);
}

// A planet file read as the headless tool reads it: into the start planet,
// so that fields the file does not set keep their start values.
PlanetRec LoadPlanetFile(const py::object& path) {
  const std::string name = PathArgument(path);
  PlanetRec p = StartPlanet();
  std::string reason;
  // The status decides the kind of Python exception: a file that cannot be opened gives a
  // FileError, one that was opened but refused gives a ValueError with the reader's reason. The
  // planet is returned only when accepted; otherwise it is dropped with whatever was read into it.
  switch (UnitPlanet::LoadPlanet(name, p, reason)) {
    case UnitPlanet::LoadStatus::Accepted:
      return p;
    case UnitPlanet::LoadStatus::CannotOpen:
      throw FileError(name, "cannot be opened: " + reason);
    case UnitPlanet::LoadStatus::TooFewLines:
    case UnitPlanet::LoadStatus::NotText:
    case UnitPlanet::LoadStatus::BadValue:
      break;
  }
  throw py::value_error(name + ": " + reason);
}

}  // namespace

std::string PathArgument(const py::object& path) {
  // os.fspath returns a str or bytes unchanged, asks a path object for its name and raises
  // TypeError for anything else. Bytes therefore get this far and are refused by the check that
  // follows.
  const py::object name = py::module_::import("os").attr("fspath")(path);
  if (!py::isinstance<py::str>(name)) {
    throw py::type_error("a file name as str or os.PathLike, not " + TypeName(name));
  }
  std::string text = name.cast<std::string>();
  // The system's calls end a name at its first NUL: the file written would
  // be another one
  if (text.find('\0') != std::string::npos) {
    throw py::value_error("a file name with a NUL character: " + std::string(py::repr(path)));
  }
  return text;
}

std::uint64_t SeedArgument(const py::object& seed, const char* what) {
  const std::string message =
      std::string(what) + ": a whole number from 0 to 18446744073709551615";
  // bool is excluded by name because it is a subclass of int; otherwise True would count as seed
  // 1.
  if (!py::isinstance<py::int_>(seed) || py::isinstance<py::bool_>(seed)) {
    throw py::value_error(message + ", not " + std::string(py::repr(seed)));
  }
  const unsigned long long v = PyLong_AsUnsignedLongLong(seed.ptr());
  // The error state has to be asked, not the value: on a negative or too large number the call
  // returns the highest 64-bit value, which is also the valid seed 18446744073709551615. The error
  // is cleared before repr runs more Python code.
  if (PyErr_Occurred() != nullptr) {
    PyErr_Clear();
    throw py::value_error(message + ", not " + std::string(py::repr(seed)));
  }
  return v;
}

// Layer and Erosion are registered before Planet, so that the signatures pybind11 writes into the
// docstrings of Planet's methods can show their Python names.
void BindPlanet(py::module_& m) {
  py::class_<NoiseRec> layer(m, "Layer", R"(One landscape layer of a planet.

A layer is reached through its planet (planet.layers[0], planet.layer(1)) and
changes the planet it belongs to. Fields by their planet-file keys and
English aliases (vorhanden/present, Anteil/weight, Verknuepfung/combination,
Typ/type, Seed/seed, Anstieg/lacunarity, Offset/offset,
FracDim/fractal_dimension, Gamma/gamma, Invertieren/invert,
SchnittU/lower_cut, SchnittO/upper_cut).)");
  BindFields(layer, LayerFields());
  layer.def("to_dict", [](const NoiseRec& l) { return FieldsToDict(l, LayerFields()); },
            "The fields by their planet-file keys");
  // With is_operator a comparison with another type returns NotImplemented instead of raising
  // TypeError, so layer == 3 is simply False.
  layer.def("__eq__", [](const NoiseRec& a, const NoiseRec& b) { return a == b; }, py::is_operator());
  layer.def("__repr__", [](const NoiseRec& l) {
    return "<vendrola.Layer " + std::string(l.vorhanden ? "present" : "absent") + " Typ " +
           std::to_string(l.Typ) + " Seed " + std::to_string(l.Seed) + ">";
  });

  py::class_<UnitPlanet::ErosionRec> erosion(m, "Erosion",
                                             R"(The erosion a planet's maps and globes carve into it.

Reached through its planet (planet.erosion) and changing it; saved with the
planet when steps is above 0. Fields by their planet-file keys and the
tool's names (Erosion/steps, ErosionJahre/years, ErosionK/k, ErosionM/m,
ErosionN/n, Diffusion/diffusion, Hebung/uplift); the ranges are checked
where the erosion is used.)");
  BindFields(erosion, ErosionFields());
  erosion.def("to_dict",
              [](const UnitPlanet::ErosionRec& e) { return FieldsToDict(e, ErosionFields()); },
              "The fields by their planet-file keys");
  erosion.def(
      "__eq__",
      [](const UnitPlanet::ErosionRec& a, const UnitPlanet::ErosionRec& b) { return a == b; },
      py::is_operator());

  py::class_<PlanetRec> planet(m, "Planet", R"(A planet: general values and four landscape layers.

Planet() and Planet.new() give the start planet, Planet.random(seed) a random
one and Planet.load(path) a planet file, each exactly as vendrola-cli's new,
random and the reading of a planet file make them. Fields by their
planet-file keys and English aliases (Radius/radius,
Wasseranteil/sea_level, ...; to_dict() lists the keys).)");
  planet.def(py::init(&StartPlanet), "The start planet");
  planet.def_static("new", &StartPlanet, "The start planet, as `vendrola-cli new` writes it");
  planet.def_static(
      "random",
      [](const py::object& seed) {
        RandomGenerator rng;
        PlanetRec p;
        DefaultPlanet(p, rng);  // the tool's planet before its first random one
        // Seeded only after DefaultPlanet has drawn from the generator, so that RandomPlanet
        // starts at the beginning of the seed's sequence. Seeding earlier would give another
        // planet for the same seed.
        rng.Seed(seed.is_none() ? RandomGenerator::ClockSeed() : SeedArgument(seed, "seed"));
        UnitPlanet::RandomPlanet(p, rng);
        return p;
      },
      py::arg("seed") = py::none(),
      "A random planet, as `vendrola-cli random --seed SEED` writes it; without a seed, one "
      "from the clock (pass a seed to make the planet again)");
  planet.def_static("load", &LoadPlanetFile, py::arg("path"),
                    "Reads a planet file into the start planet. Raises OSError when it cannot be "
                    "read, ValueError when it is not a planet file");
  planet.def(
      "save",
      [](const PlanetRec& p, const py::object& path, const std::string& decimal) {
        // Both arguments are checked and turned into C++ values while the GIL is still held, since
        // this reads Python objects and may raise. A wrong separator or path therefore ends the
        // call before a file is touched.
        const char separator = DecimalArgument(decimal);
        const std::string name = PathArgument(path);
        // Lets other Python threads run during the writing; nothing below may use a Python object.
        // If SavePlanet throws, the GIL is taken back before the exception is turned into a Python
        // one.
        py::gil_scoped_release release;
        UnitPlanet::SavePlanet(name, p, separator);
      },
      py::arg("path"), py::arg("decimal") = ".",
      "Writes the planet file (replaced only when written completely); OSError on failure");
  planet.def(
      "text",
      [](const PlanetRec& p, const std::string& decimal) {
        // Returned as bytes, because a std::string would be decoded as UTF-8 and raise for a
        // planet whose name is not.
        return py::bytes(UnitPlanet::FormatPlanet(p, DecimalArgument(decimal)));
      },
      py::arg("decimal") = ".", "The bytes that save writes");
  planet.def_property_readonly(
      "layers",
      [](py::object self) {
        PlanetRec& p = self.cast<PlanetRec&>();
        // A tuple, so that planet.layers[0] = other raises instead of changing a temporary list
        // and leaving the planet as it was.
        py::tuple layers(UnitPlanet::LayerCount);
        for (int k = 0; k < UnitPlanet::LayerCount; ++k) {
          // Each entry refers to the layer inside the planet and is not a copy. With self as the
          // parent it also keeps the planet alive, so a layer held after the last reference to its
          // planet is gone stays valid.
          layers[static_cast<std::size_t>(k)] =
              py::cast(&p.Layers[static_cast<std::size_t>(k)],
                       py::return_value_policy::reference_internal, self);
        }
        return layers;
      },
      "The four layers (layers[0] is layer 1), each changing this planet");
  // Read-only means that no other Erosion can be assigned; the fields of the one returned can be
  // set and change the planet, which it keeps alive.
  planet.def_property_readonly(
      "erosion", [](PlanetRec& p) -> UnitPlanet::ErosionRec& { return p.Erosion; },
      py::return_value_policy::reference_internal,
      "The planet's erosion (off while its steps are 0), changing this planet");
  planet.def(
      "layer", [](PlanetRec& p, int k) -> NoiseRec& { return LayerAt(p, k); },
      py::arg("k"), py::return_value_policy::reference_internal, "Layer k, numbered 1 to 4");
  planet.def("to_dict", [](const PlanetRec& p) { return PlanetToDict(p, false); },
             "The fields by their planet-file keys, the layers as a list under 'layers'");
  planet.def_static("from_dict", &PlanetFromDict, py::arg("fields"),
                    "The start planet with the given fields (keys or aliases) set; 'layers' a "
                    "list of up to four dicts");
  // Returned by value, so Python gets a new Planet whose fields can be set without changing this
  // one.
  planet.def("copy", [](const PlanetRec& p) { return p; });
  planet.def("__copy__", [](const PlanetRec& p) { return p; });
  // The second argument is Python's memo of objects already copied; it is not used, since the copy
  // is made in C++ without visiting other Python objects.
  planet.def("__deepcopy__", [](const PlanetRec& p, const py::object&) { return p; });
  planet.def("__eq__", [](const PlanetRec& a, const PlanetRec& b) { return a == b; }, py::is_operator());
  planet.def("__repr__", [](const py::object& self) {
    // Reads the name through its property, so the Latin-1 fallback applies here too, and repr adds
    // the quotes and escapes.
    return "<vendrola.Planet " + std::string(py::repr(self.attr("Name"))) + ">";
  });
  // Pickled exactly (the file's text rounds), so that a cluster's workers
  // get the very planet
  planet.def(py::pickle([](const PlanetRec& p) { return PlanetToDict(p, true); },
                        [](const py::dict& d) { return PlanetFromDict(d); }));
  BindFields(planet, PlanetFields());
}

}  // namespace VendrolaPython

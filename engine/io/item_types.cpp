// The engine's items with their types, and the check of a data file's definitions against them.
#include "engine/io/item_types.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/io/run_files.h"
#include "zel/api/zel_manager.h"

// Lists the engine's data items as dotted paths with a kind each, and compares a data file's
// definitions with that list. all_items joins the saved state and output record to the parameter
// table, and Engine_items keeps the joined list for the run. Check_item_types walks it through
// check_item, which asks the file about each path one name at a time. For written files,
// Check_written_members also compares member order, taken from the same list by structure_members,
// so the order of entries counts as much as their kinds. A definition that conflicts ends the
// process through refuse with status 1.
const char* const Saved_particle_vectors[20] = {
    "R", "v", "v_old", "f_hydro", "f_hydro1", "fr", "fr_previous", "fv", "fv_previous", "f_collison",
    "f_collison_previous", "omega", "omega_old", "torque_hydro", "torque_hydro1", "torquer",
    "torquer_previous", "torquev", "torquev_previous", "fr_impulse"};

namespace {

// Every parameter of the input tree by kind of value; "[]" marks the arrays.
const std::vector<Engine_item> kParameters = {
    {"constitutive_eq.type", Item_kind::Word},
    {"constitutive_eq.Navier_Stokes.DX", Item_kind::Real},
    {"constitutive_eq.Navier_Stokes.RHO", Item_kind::Real},
    {"constitutive_eq.Navier_Stokes.ETA", Item_kind::Real},
    {"constitutive_eq.Navier_Stokes.kBT", Item_kind::Real},
    {"constitutive_eq.Navier_Stokes.alpha_v", Item_kind::Real},
    {"constitutive_eq.Navier_Stokes.alpha_o", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes.DX", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes.RHO", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes.ETA", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes.kBT", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes.alpha_v", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes.alpha_o", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes.External_field.type", Item_kind::Word},
    {"constitutive_eq.Shear_Navier_Stokes.External_field.DC.Shear_rate", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes.External_field.AC.Shear_rate", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes.External_field.AC.Frequency", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.DX", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.RHO", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.ETA", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.kBT", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.alpha_v", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.alpha_o", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.External_field.type", Item_kind::Word},
    {"constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.External_field.DC.Shear_rate", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.External_field.AC.Shear_rate", Item_kind::Real},
    {"constitutive_eq.Shear_Navier_Stokes_Lees_Edwards.External_field.AC.Frequency", Item_kind::Real},
    {"constitutive_eq.Electrolyte.DX", Item_kind::Real},
    {"constitutive_eq.Electrolyte.RHO", Item_kind::Real},
    {"constitutive_eq.Electrolyte.ETA", Item_kind::Real},
    {"constitutive_eq.Electrolyte.kBT", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Dielectric_cst", Item_kind::Real},
    {"constitutive_eq.Electrolyte.INIT_profile", Item_kind::Word},
    {"constitutive_eq.Electrolyte.Add_salt.type", Item_kind::Word},
    {"constitutive_eq.Electrolyte.Add_salt.saltfree.Valency_counterion", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Add_salt.saltfree.Onsager_coeff_counterion", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Add_salt.salt.Valency_positive_ion", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Add_salt.salt.Valency_negative_ion", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Add_salt.salt.Onsager_coeff_positive_ion", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Add_salt.salt.Onsager_coeff_negative_ion", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Add_salt.salt.Debye_length", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Electric_field.type", Item_kind::Word},
    {"constitutive_eq.Electrolyte.Electric_field.ON.type", Item_kind::Word},
    {"constitutive_eq.Electrolyte.Electric_field.ON.DC.Ex", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Electric_field.ON.DC.Ey", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Electric_field.ON.DC.Ez", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Electric_field.ON.AC.Ex", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Electric_field.ON.AC.Ey", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Electric_field.ON.AC.Ez", Item_kind::Real},
    {"constitutive_eq.Electrolyte.Electric_field.ON.AC.Frequency", Item_kind::Real},
    {"object_type.type", Item_kind::Word},
    {"object_type.spherical_particle.Particle_spec[].Particle_number", Item_kind::Int},
    {"object_type.spherical_particle.Particle_spec[].MASS_RATIO", Item_kind::Real},
    {"object_type.spherical_particle.Particle_spec[].Surface_charge", Item_kind::Real},
    {"object_type.chain.Chain_spec[].Beads_number", Item_kind::Int},
    {"object_type.chain.Chain_spec[].Chain_number", Item_kind::Int},
    {"object_type.chain.Chain_spec[].MASS_RATIO", Item_kind::Real},
    {"object_type.chain.Chain_spec[].Surface_charge", Item_kind::Real},
    {"A_XI", Item_kind::Real},
    {"A", Item_kind::Real},
    {"gravity.G", Item_kind::Real},
    {"gravity.G_direction", Item_kind::Word},
    {"EPSILON", Item_kind::Real},
    {"LJ_powers", Item_kind::Word},
    {"mesh.NPX", Item_kind::Int},
    {"mesh.NPY", Item_kind::Int},
    {"mesh.NPZ", Item_kind::Int},
    {"time_increment.type", Item_kind::Word},
    {"time_increment.auto.factor", Item_kind::Real},
    {"time_increment.manual.delta_t", Item_kind::Real},
    {"switch.ROTATION", Item_kind::Word},
    {"switch.Stokes", Item_kind::Word},
    {"switch.LJ_truncate", Item_kind::Word},
    {"switch.INIT_distribution.type", Item_kind::Word},
    {"switch.INIT_distribution.random_walk.iteration", Item_kind::Int},
    {"switch.INIT_distribution.user_specify.Particles[].R.x", Item_kind::Real},
    {"switch.INIT_distribution.user_specify.Particles[].R.y", Item_kind::Real},
    {"switch.INIT_distribution.user_specify.Particles[].R.z", Item_kind::Real},
    {"switch.INIT_distribution.user_specify.Particles[].v.x", Item_kind::Real},
    {"switch.INIT_distribution.user_specify.Particles[].v.y", Item_kind::Real},
    {"switch.INIT_distribution.user_specify.Particles[].v.z", Item_kind::Real},
    {"switch.FIX_CELL.x", Item_kind::Word},
    {"switch.FIX_CELL.y", Item_kind::Word},
    {"switch.FIX_CELL.z", Item_kind::Word},
    {"output.GTS", Item_kind::Int},
    {"output.Num_snap", Item_kind::Int},
    {"output.AVS", Item_kind::Word},
    {"output.ON.Out_dir", Item_kind::Word},
    {"output.ON.Out_name", Item_kind::Word},
    {"output.ON.FileType", Item_kind::Word},
    {"output.ZEL", Item_kind::Word},
};

// The saved state of a restart file and the items of an output record, after the parameters.
std::vector<Engine_item> all_items() {
  // Works on a copy, so that kParameters stays the bare parameter tree that Parameter_items hands
  // out.
  std::vector<Engine_item> items = kParameters;
  const std::string saved = "resume.CONTINUE.Saved_Data";
  const auto add = [&items](const std::string& path, Item_kind kind) { items.push_back({path, kind}); };
  // One vector becomes three Real items in the order x, y, z: "Particles[].R" adds
  // "Particles[].R.x", "Particles[].R.y" and "Particles[].R.z". The same order is then demanded of
  // the vector's definition in a written file.
  const auto add_vector = [&add](const std::string& path) {
    for (const char* axis : {".x", ".y", ".z"}) add(path + axis, Item_kind::Real);
  };
  // The order of these calls is part of the check, because structure_members lists members as they
  // first appear. Saved_Data must therefore be defined as Zeta, Concentration, Particles, uk_dc,
  // jikan, oblique, shear; moving a line here makes files with the present definitions be refused.
  add("resume.Calculation", Item_kind::Word);
  add(saved + ".Zeta[][][].zeta0", Item_kind::Real);
  add(saved + ".Zeta[][][].zeta1", Item_kind::Real);
  add(saved + ".Concentration[][][][].ck", Item_kind::Real);
  // Twenty vectors of three components give 60 items, all under one Particles[] structure whose
  // members follow the array's order.
  for (const char* vector : Saved_particle_vectors) add_vector(saved + ".Particles[]." + vector);
  add_vector(saved + ".uk_dc");
  add(saved + ".jikan.ts", Item_kind::Int);
  add(saved + ".jikan.time", Item_kind::Real);
  add(saved + ".oblique.degree_oblique", Item_kind::Real);
  add(saved + ".shear.Shear_rate_eff", Item_kind::Real);
  add(saved + ".shear.Shear_strain_realized", Item_kind::Real);
  add("resume_extra.Momentum_x[][][].rhop", Item_kind::Real);
  add("resume_extra.random.MT_state", Item_kind::Word);
  add("resume_extra.Total_solute[].amount", Item_kind::Real);
  add("resume_extra.layout.constitutive_eq", Item_kind::Word);
  add("resume_extra.layout.object_type", Item_kind::Word);
  add("resume_extra.layout.Species[].Particle_number", Item_kind::Int);
  add("resume_extra.layout.Species[].Beads_number", Item_kind::Int);
  add("resume_extra.output.file", Item_kind::Word);
  add("resume_extra.output.records", Item_kind::Int);
  add("resume_extra.output.digest", Item_kind::Word);
  add("resume_constants.DX", Item_kind::Real);
  add("resume_constants.Species[].Surface_charge", Item_kind::Real);
  add("resume_constants.Ions[].Valency", Item_kind::Real);
  // E and t have no dot in their paths, so they belong to no structure: their types are checked,
  // their order is not.
  add("E", Item_kind::Real);
  add("t", Item_kind::Int);
  // This Particles[] is the output record's and holds R and v only. It does not mix with the saved
  // state's Particles[], since structures are told apart by their full path.
  add_vector("Particles[].R");
  add_vector("Particles[].v");
  return items;
}

// The names are compared letter for letter with the file's type, so a Real item defined as "float"
// is refused although it is also a floating-point type.
const char* type_name(Item_kind kind) {
  switch (kind) {
    case Item_kind::Int:
      return "int";
    case Item_kind::Real:
      return "double";
    case Item_kind::Word:
      break;
  }
  return "string";
}

// The data files' types of a single value; any other type of a defined item is a structure.
bool value_type(const std::string& type) {
  // check_item relies on this list twice: to refuse a single value where a structure is needed,
  // and to word the refusal of a last name. A value type left out of it would pass as a structure.
  for (const char* name : {"oid", "short", "int", "long", "single", "float", "double", "string", "*", "ID", "KEY",
                           "select", "arraysize", "series"}) {
    if (type == name) return true;
  }
  return false;
}

// Does not return, and callers count on that: the code after a call assumes the definition was
// good. For mesh.NPX defined as double in an input, the line reads "-Iin.zel (input): mesh.NPX is
// defined as double, the engine reads it as int". The member check passes "writes" for the verb.
[[noreturn]] void refuse(const std::string& named, const std::string& item, const std::string& defined,
                         const std::string& read, const char* takes = "reads") {
  std::fprintf(stderr, "%s: %s is defined as %s, the engine %s it as %s\n", named.c_str(), item.c_str(),
               defined.c_str(), takes, read.c_str());
  std::fflush(stderr);
  std::exit(1);
}

// Follows the item's path name by name: each name the engine reads as a structure must be one in
// the file, with the array levels the engine gives it, and the last of the engine's type. The
// structures already found so (the items share their leading names) are in `structures` and are
// not looked up again.
std::string undefined_line(const std::string& asked, const Engine_item& item) {
  // asked is the part of the path that was not found, which may be shorter than the item. With no
  // mesh at all the text is "mesh is not defined, the engine writes mesh.NPX as int". The file's
  // name is left out, as Refuse_undefined_item puts it in front.
  return asked + " is not defined, the engine writes " + item.path + " as " + type_name(item.kind) +
         "\n";
}

// `undefined`, when given, receives what the written check tells of the first item not defined.
void check_item(ZELManager& file, const std::string& named, const Engine_item& item, bool written,
                std::set<std::string>& structures, std::string* undefined) {
  const std::string& path = item.path;
  std::string prefix;
  // Each pass takes one name of the path. "object_type.chain.Chain_spec[].Beads_number" asks for
  // object_type, object_type.chain, object_type.chain.Chain_spec[] and then the whole path; every
  // branch that goes on must move both prefix and from.
  for (std::size_t from = 0;;) {
    const std::size_t dot = path.find('.', from);
    const std::string part = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    const std::string asked = prefix + part;
    // Only names with a dot after them may be skipped. The last name is looked up for every item,
    // because its type has to be compared.
    if (dot != std::string::npos && structures.count(asked) != 0) {
      prefix = asked + ".";
      from = dot + 1;
      continue;
    }
    const ZELManager::ItemDefinition defined = file.itemDefinition(asked);
    if (!defined.defined) {
      // The name with as many array levels as a data file may give, other than the engine's.
      const std::string name = prefix + part.substr(0, part.find('['));
      std::string other = name;
      // Tries the bare name, then one to five array levels. For mesh.NPX that is "mesh.NPX[]" up
      // to "mesh.NPX[][][][][]", the engine's own spelling being passed over. The step stands in
      // the loop header so that continue still adds a level. A hit means the item exists in
      // another shape, which is refused even when the file is not a written one.
      for (int levels = 0; levels <= 5; ++levels, other += "[]") {
        if (other == asked) continue;
        const ZELManager::ItemDefinition found = file.itemDefinition(other);
        if (!found.defined) continue;
        refuse(named, name, found.levels.empty() ? other : name + found.levels, asked);
      }
      if (!written) {
        // Only the first missing item is kept; later ones find the text filled. The rest of this
        // path is not followed, since nothing below an undefined name can be looked up.
        if (undefined != nullptr && undefined->empty()) *undefined = undefined_line(asked, item);
        return;
      }
      // The text is never empty here, so this call ends the process and the code below sees only
      // defined names.
      Refuse_undefined_item(named, undefined_line(asked, item));
    }
    // A fixed size cuts or pads the table the engine reads or writes whole, and an engine's single
    // value defined as an array of fixed size is not it either.
    const std::string& levels = defined.levels;
    const std::size_t bracket = part.find('[');
    const std::string engine_levels = bracket == std::string::npos ? "" : part.substr(bracket);
    // A character other than a bracket in the levels is a fixed size. With "[10]" in the file
    // against the engine's "[]", the strings differ and the "1" is found, so the item is refused.
    if (levels != engine_levels && levels.find_first_not_of("[]") != std::string::npos) {
      const std::string name = prefix + part.substr(0, bracket);
      refuse(named, name, name + levels, asked);
    }
    const std::string& type = defined.type;
    if (dot == std::string::npos) {
      const char* read = type_name(item.kind);
      // The type must match exactly. A type that value_type does not know is shown as "a
      // structure", so the message does not print the structure's own type name.
      if (type != read) refuse(named, asked, value_type(type) ? type : "a structure", read);
      return;
    }
    if (value_type(type)) refuse(named, asked, type, "a structure");
    // Entered only after the level and type checks, so a name in the set has passed them and later
    // items can skip it.
    structures.insert(asked);
    prefix = asked + ".";
    from = dot + 1;
  }
}

// The members of each structure the engine writes, in the order the engine's items give them: the
// files write a structure's values in its definition's order, and the engine's values would land in
// other members, or leave a member it does not know without a value.
std::vector<std::pair<std::string, std::vector<std::string>>> structure_members(const std::vector<Engine_item>& items) {
  // A vector of pairs instead of a map, because both the structures and their members must stay in
  // order of first appearance.
  std::vector<std::pair<std::string, std::vector<std::string>>> structures;
  for (const Engine_item& item : items) {
    // Every dot closes an owner, and the name after it is a member.
    // "object_type.chain.Chain_spec[].MASS_RATIO" gives object_type the member chain,
    // object_type.chain the member Chain_spec[], and object_type.chain.Chain_spec[] the member
    // MASS_RATIO.
    for (std::size_t dot = item.path.find('.'); dot != std::string::npos; dot = item.path.find('.', dot + 1)) {
      const std::string owner = item.path.substr(0, dot);
      const std::size_t end = item.path.find('.', dot + 1);
      const std::string member = item.path.substr(dot + 1, end == std::string::npos ? end : end - dot - 1);
      auto at = std::find_if(structures.begin(), structures.end(), [&](const auto& s) { return s.first == owner; });
      // The iterator is taken again from insert, since growing the vector can invalidate the old
      // one.
      if (at == structures.end()) at = structures.insert(structures.end(), {owner, {}});
      // Many items share their leading names, so a member is added once and keeps its first place.
      if (std::find(at->second.begin(), at->second.end(), member) == at->second.end()) at->second.push_back(member);
    }
  }
  return structures;
}

std::string braced(const std::vector<std::string>& names) {
  std::string text = "{";
  // The size is 1 while only the brace is there, so no blank precedes the first name: G and
  // G_direction give "{G G_direction}", and an empty list gives "{}".
  for (const std::string& name : names) text += (text.size() > 1 ? " " : "") + name;
  return text + "}";
}

}  // namespace

const std::vector<Engine_item>& Parameter_items() { return kParameters; }

const std::vector<Engine_item>& Engine_items() {
  // Built on the first call and kept, so the reference stays valid for callers that hold it.
  static const std::vector<Engine_item> items = all_items();
  return items;
}

void Check_written_members(ZELManager& file, const std::string& named, bool every) {
  // Depends on the engine's items alone, not on the file, so one table serves every file checked.
  static const auto members = structure_members(Engine_items());
  for (const auto& [owner, engine] : members) {
    const std::vector<std::string> defined = file.definedMembers(owner);
    // An empty list is how an undefined structure shows itself. With `every` it goes on to the
    // comparison, which fails because each engine structure has at least one member, and the
    // refusal shows "{}".
    if (defined.empty() && !every) continue;
    // Compares names, array brackets and order together; an extra, missing or swapped member is
    // enough to refuse.
    if (defined != engine) refuse(named, owner, braced(defined), braced(engine), "writes");
  }
}

void Refuse_undefined_item(const std::string& named, const std::string& undefined) {
  // Lets a caller pass on whatever Check_item_types kept without testing it first.
  if (undefined.empty()) return;
  std::fprintf(stderr, "%s: %s", named.c_str(), undefined.c_str());
  std::fflush(stderr);
  std::exit(1);
}

void Check_item_types(ZELManager& file, const std::string& file_name, const std::string& named, bool written,
                      std::string* undefined) {
  const std::vector<Engine_item>& items = Engine_items();
  try {
    // Lives for one call, since what it records holds only for this file's definitions.
    std::set<std::string> structures;
    for (const Engine_item& item : items) check_item(file, named, item, written, structures, undefined);
    // Runs after the item checks, so a missing or wrongly typed item is reported by its own name
    // before member lists are compared.
    if (written) Check_written_members(file, named, true);
  } catch (const std::exception& e) {
    // Memory that ran out while the definitions were looked up, named as when the file is read.
    const std::string cause = Nested_cause(e);
    // Without a cause to add, the exception goes on unchanged with its own type. Refusals do not
    // pass through here, as they exit the process instead of throwing.
    if (cause.empty()) throw;
    throw ZELManager::ZELManagerException("data file could not be read: " + file_name + ": " + cause);
  }
}

// The one-walk answer the check of item types takes for a path, side by side with what a seek,
// declaredLevels and type() answer, over every path the check asks of the engine's items: with the
// shipped definitions and with definitions that change a type, a shape or leave an item out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/io/item_types.h"
#include "tests/scratch_folder.h"
#include "zel/api/zel_manager.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every path the check asks of an item: each leading part as the engine names it, and the name of
// each part with up to five array levels.
std::vector<std::string> asked_paths() {
  std::vector<std::string> paths;
  for (const Engine_item& item : Engine_items()) {
    std::string prefix;
    for (std::size_t from = 0;;) {
      const std::size_t dot = item.path.find('.', from);
      const std::string part = item.path.substr(from, dot == std::string::npos ? dot : dot - from);
      paths.push_back(prefix + part);
      std::string other = prefix + part.substr(0, part.find('['));
      for (int levels = 0; levels <= 5; ++levels, other += "[]") paths.push_back(other);
      if (dot == std::string::npos) break;
      prefix += part + ".";
      from = dot + 1;
    }
  }
  return paths;
}

// The shipped definitions with `from` made `to` (nothing changed where from is empty).
struct Change {
  const char* from;
  const char* to;
};

const Change kChanges[] = {
    {"", ""},
    {"gravity:{G:double", "gravity:{G:int"},
    {"\nEPSILON:double;", "\nEPSILON:int;"},
    {"\nA_XI:double;", "\nA_XI:string;"},
    {"\nA:double;", "\nA[]:double;"},
    {"\nA:double;", "\nA:float;"},
    {"\nA:double;", "\nA:{x:double};"},
    {"Num_snap:int", "Num_snap:double"},
    {"{Particle_number:int MASS_RATIO", "{Particle_number:double MASS_RATIO"},
    {"G_direction:string", "G_direction:int"},
    {"gravity:{G:double G_direction:string}", "gravity:double"},
    {"mesh:{NPX:int", "mesh:{NPX[]:int"},
    {"mesh:{NPX:int", "mesh:{NPX[2]:int"},
    {"spherical_particle:{Particle_spec[]:", "spherical_particle:{Particle_spec:"},
    {"spherical_particle:{Particle_spec[]:", "spherical_particle:{Particle_spec[1]:"},
    {"user_specify:{Particles[]:", "user_specify:{Particles[2]:"},
    {"jikan:{ts:int", "jikan:{ts:double"},
    {"Total_solute[]:{amount:double}", "Total_solute[]:{amount:int}"},
    {"gravity:{G:double G_direction:string};", ""},
    {"fr_impulse:{x:double y:double z:double}", ""},
    {"Zeta[][][]:{zeta0:double", "Zeta[][][]:{zeta0:float"},
    {"\nt:int;", "\nt:double;"},
    {"\nE:double;", "\nE[]:double;"},
    {"\nParticles[]:{R:{x:double", "\nParticles[]:{R:{x:int"},
    {"\nParticles[]:{R:{x:double y:double z:double}", "\nParticles[]:{R:{x:double y:double}"},
    {"\nParticles[]:{", "\nParticles[][]:{"},
    {"\nParticles[]:{", "\nParticles[1]:{"},
    {"Zeta[][][]:{zeta0:double zeta1:double}", "Zeta[][][]:{zeta1:double zeta0:double}"},
};

// Compares the answers for every asked path of one open file; returns how many paths it defines.
int expect_same_answers(ZELManager& file, const std::string& what) {
  int defined = 0;
  for (const std::string& path : asked_paths()) {
    const ZELManager::ItemDefinition one = file.itemDefinition(path);
    const bool sought = file.seek(path);
    EXPECT_EQ(one.defined, sought) << what << ": " << path;
    EXPECT_EQ(one.levels, file.declaredLevels(path)) << what << ": " << path;
    if (sought) {
      EXPECT_EQ(one.type, file.type()) << what << ": " << path;
      ++defined;
    }
  }
  return defined;
}

TEST(ItemTypes, OneWalkAnswersAsSeekLevelsAndType) {
  const fs::path dir = testscratch::Make_folder("item_types");
  const std::string definition = slurp(fs::path(EXAMPLES_DIR) / "definition.zel");
  const std::string input = slurp(fs::path(EXAMPLES_DIR) / "no_flow.zel");
  const std::string include = "\\include{\"definition.zel\"}";
  ASSERT_NE(input.find(include), std::string::npos);
  int shipped = 0;
  for (const Change& c : kChanges) {
    std::string changed = definition;
    if (*c.from != '\0') {
      const std::size_t at = changed.find(c.from);
      ASSERT_NE(at, std::string::npos) << c.from;
      changed.replace(at, std::string(c.from).size(), c.to);
    }
    const std::string what = std::string(c.from) + " -> " + c.to;
    std::ofstream((dir / "definition.zel").string()) << changed;
    {
      ZELManager file((dir / "definition.zel").string(), 0);
      const int defined = expect_same_answers(file, what + " (definitions)");
      if (*c.from == '\0') shipped = defined;
    }
    // An input holding values under the changed definitions, and one writing them in itself.
    std::ofstream((dir / "in.zel").string()) << input;
    std::string own = input;
    std::ofstream((dir / "in_own.zel").string()) << own.replace(own.find(include), include.size(), changed);
    for (const char* name : {"in.zel", "in_own.zel"}) {
      try {
        ZELManager file((dir / name).string(), 0);
        expect_same_answers(file, what + " (" + name + ")");
      } catch (const std::exception&) {
        // The input's values do not read under these definitions: no file to ask.
      }
    }
  }
  // The shipped definitions give every item of the engine's and each part leading to it.
  EXPECT_GT(shipped, static_cast<int>(Engine_items().size()));
  testscratch::Remove_folder(dir);
}

}  // namespace

// Definitions into components, lookups by id, detaching and deleting definitions.
#include "zel/structure/structure_cache_data.h"

#include "zel/section/cache_section.h"

namespace CacheUtilCore {

// Turns definitions into components under one root, finds them through the root's id index, and
// detaches or deletes them. An insert records name and type, builds the component, adds it to its
// parent and then indexes it. Detaching takes back the link and the index entry, while deleting
// also drops the type records and group places of the whole subtree. Clearing a slot goes through
// a stored section list where one can be made, otherwise through the tree.
StructureCacheBase* createStructureCacheBase(const StructureCacheOption& option) {
  auto* root = new StructureCacheBase(option.bucketCount, option);
  root->build();
  return root;
}

StructureCacheGroup* createStructureCacheGroup() { return new StructureCacheGroup(); }

// Takes ownership of both pointers. Neither may be null, since the methods use them without a
// test.
StructureCacheData::StructureCacheData(StructureCacheBase* root, StructureCacheGroup* group)
    : root_(root), group_(group) {}

StructureCacheData::~StructureCacheData() {
  // The tree goes first; the groups only point at its components.
  root_.reset();
  if (group_) group_->clear();
}

StructureCacheComponent* StructureCacheData::createComponent(int id, StructureCacheComponent* parent,
                                                             BaseDataType type, unsigned short dims) {
  if (root_->find(id)) return nullptr;
  StructureCacheComponent* c = nullptr;
  if (structureType(type)) {
    c = new StructureCacheComposite();
  } else if (entityType(type)) {
    c = new StructureCacheEntity();
  } else {
    return nullptr;
  }
  // The component knows its parent from here on, but the parent lists it only after Add in
  // insertDefine.
  c->build(id, parent, type, dims);
  return c;
}

bool StructureCacheData::insertDefine(int id, int parent, const char* name, BaseDataType type,
                                      unsigned short dims) {
  root_->setType(id, name, type);
  StructureCacheComponent* up = root_.get();
  if (parent > 0) {
    if (StructureCacheComponent* p = root_->find(parent)) {
      // Only a composite can hold children, so a known parent of another kind refuses the
      // definition instead of falling back to the root.
      if (!p->isComposite()) return false;
      up = p;
    }
  }
  StructureCacheComponent* c = createComponent(id, up, type, dims);
  if (!c) return false;
  up->Add(c);
  return root_->insert(id, c);
}

bool StructureCacheData::insertDefine(StructureCachePresetDef& def) {
  return insertDefine(def.id, def.parent, def.name.c_str(), def.type, def.dims);
}

bool StructureCacheData::detach(StructureCacheComponent* component) {
  if (!component) return false;
  // An id that is not indexed ends the call before the tree is touched.
  if (!root_->erase(component->identity())) return false;
  StructureCacheComponent* up = component->getParent();
  if (!up) return false;
  up->Remove(component);
  // The caller now owns a stand-alone component: its sections leave the parent's sections.
  component->detachSections();
  component->unlink();
  return true;
}

bool StructureCacheData::detach(int id) { return detach(root_->find(id)); }

namespace {
// Ids of a component and of every component below it, parents first.
void collectSubtree(StructureCacheComponent* c, std::vector<StructureCacheComponent*>& out) {
  out.push_back(c);
  for (int i = 0; i < c->sizeChildren(); ++i) collectSubtree(c->getChild(i), out);
}
}  // namespace

bool StructureCacheData::deleleDefine(int id) {
  // Ids of 0 and below find nothing, so the root cannot be deleted this way.
  StructureCacheComponent* c = id > 0 ? root_->find(id) : nullptr;
  if (!c) return false;
  std::vector<StructureCacheComponent*> subtree;
  collectSubtree(c, subtree);
  if (StructureCacheComponent* up = c->getParent()) up->Remove(c);
  for (StructureCacheComponent* m : subtree) {
    root_->erase(m->identity());
    root_->eraseType(m->identity());
    group_->forget(m);
  }
  // Comes last because the loop above still reads the identity of each component in the subtree.
  delete c;
  return true;
}

StructureCacheComponent* StructureCacheData::getComponent(int id) {
  if (id < 0) return nullptr;
  if (id == 0) return root_.get();
  return root_->find(id);
}

StructureCacheStatus* StructureCacheData::status() { return root_->status(); }

void StructureCacheData::clearStructure() {
  root_->clearStructure();
  group_->clear();
}

const std::vector<CacheSection*>* StructureCacheData::clearList(unsigned slot) {
  const unsigned slots = root_->dimSection();
  if (slot >= slots) return nullptr;
  // Lists are indexed by slot and grow on demand: a first call for slot 2 makes three entries, of
  // which only the last is filled now.
  if (clearLists_.size() <= slot) clearLists_.resize(slot + 1);
  ClearList& list = clearLists_[slot];
  const unsigned long long epoch = StructureCacheComponent::sectionEpoch();
  if (!list.made || list.epoch != epoch || list.slots != slots) {
    list.sections.clear();
    // One child that cannot list its sections ends the loop. The partial list is then dropped, and
    // the refusal itself is kept until the epoch or slot count changes.
    list.listed = true;
    for (int i = 0; i < root_->sizeChildren() && list.listed; ++i) {
      list.listed = root_->getChild(i)->sectionsCleared(slot, list.sections);
    }
    if (!list.listed) list.sections.clear();
    list.made = true;
    list.epoch = epoch;
    list.slots = slots;
  }
  return list.listed ? &list.sections : nullptr;
}

void StructureCacheData::clearData(int slot) {
  if (const std::vector<CacheSection*>* sections = slot >= 0 ? clearList(static_cast<unsigned>(slot)) : nullptr) {
    // A section of values that rests (cleared, nothing stored since) is cleared already: a record
    // clears only what the record before it set.
    for (CacheSection* s : *sections) {
      if (!s->resting()) s->clear();
    }
  } else {
    // Reached for a negative slot, a slot beyond the root's count, or a refused list.
    for (int i = 0; i < root_->sizeChildren(); ++i) root_->getChild(i)->clearData(slot);
  }
  group_->clearData(slot);
}

bool StructureCacheData::checkCorrespondence(int slot, const std::string& name, int id) {
  StructureCacheComponent* c = getComponent(id);
  if (!c) return false;
  return group_->checkCorrespondence(slot, name, c);
}

const StructureCacheGroupUniquenessError* StructureCacheData::errorUniquenessGet(int i) const {
  const auto& list = group_->uniquenessErrors();
  // A negative position wraps to a large one, -1 to 4294967295, so the single comparison rejects
  // both ends. The error returned stays owned by the group's list.
  const unsigned k = static_cast<unsigned>(i);
  return k < list.size() ? list[k].get() : nullptr;
}

const StructureCacheGroupCorrespondenceError* StructureCacheData::errorCorrespondenceGet(int i) const {
  const auto& list = group_->correspondenceErrors();
  const unsigned k = static_cast<unsigned>(i);
  return k < list.size() ? list[k].get() : nullptr;
}

}  // namespace CacheUtilCore

// Section factory by storage type: byte 1, short 2, int 3/4/51/52, double 6/7, text 10/53/54,
// structure 100; an item with any array level (its own or an enclosing structure array's) gets
// an array section.
#include "zel/section/section_creator.h"

#include <memory>

#include "zel/section/array_sections.h"
#include "zel/section/scalar_sections.h"
#include "zel/section/structure_sections.h"
#include "zel/structure/structure_cache_attribute.h"

namespace CacheUtilCore {

// Turns one attribute into a heap-allocated section and links it under the parent section.
// createSection chooses between the scalar and the array builder, and each of these switches on
// the storage type. Both hold the section in a unique_ptr until it is complete, then release it to
// the caller. Only the array builder uses status_, which it hands to attachRelation, so a status
// set through setStatus counts for arrays created after that call.
CacheSection* StructureCacheSectionCreator::createSection(StructureCacheAttribute* attribute,
                                                          CacheSection* parent) {
    if (!attribute) return nullptr;
    return attribute->fullArrayDimension != 0 ? createArray(attribute, parent) : createScalar(attribute, parent);
}

CacheSection* StructureCacheSectionCreator::createScalar(StructureCacheAttribute* attribute, CacheSection* parent) {
    std::unique_ptr<CacheSection> s;
    switch (attribute->type) {
    case BaseByte: s = std::make_unique<CoreByteScalarSection>(); break;
    case BaseShort: s = std::make_unique<CoreShortScalarSection>(); break;
    case BaseInt:
    case BaseLong:
    case BaseId:
    case BaseIdRef: s = std::make_unique<CoreIntScalarSection>(); break;
    case BaseFloat:
    case BaseDouble: s = std::make_unique<CoreDoubleScalarSection>(); break;
    case BaseString:
    case BaseKey:
    case BaseKeyRef: s = std::make_unique<CoreStringScalarSection>(); break;
    case BaseStructure: s = std::make_unique<CoreStructureScalarSection>(); break;
    // An unknown type returns before addChild, so the parent's list stays as it was.
    default: return nullptr;
    }
    // A structure parent stores just this raw pointer, so the caller must still delete the section
    // after release().
    if (parent) parent->addChild(s.get());
    return s.release();
}

CacheSection* StructureCacheSectionCreator::createArray(StructureCacheAttribute* attribute, CacheSection* parent) {
    std::unique_ptr<ArraySection> s;
    switch (attribute->type) {
    case BaseByte: s = std::make_unique<CoreByteArraySection>(); break;
    case BaseShort: s = std::make_unique<CoreShortArraySection>(); break;
    case BaseInt:
    case BaseLong:
    case BaseId:
    case BaseIdRef: s = std::make_unique<CoreIntArraySection>(); break;
    case BaseFloat:
    case BaseDouble: s = std::make_unique<CoreDoubleArraySection>(); break;
    case BaseString:
    case BaseKey:
    case BaseKeyRef: s = std::make_unique<CoreStringArraySection>(); break;
    case BaseStructure: s = std::make_unique<CoreStructureArraySection>(); break;
    default: return nullptr;
    }
    if (parent) parent->addChild(s.get());
    if (!s->attachRelation(status_, attribute, parent)) {
        // Unlink before returning: the unique_ptr deletes the section on this path, and a
        // structure parent would otherwise keep a dangling pointer for its next walk.
        if (parent) parent->removeChild(s.get());
        return nullptr;
    }
    return s.release();
}

}  // namespace CacheUtilCore

// Growth of the chained hash tables of the definition side: tables of nodes linked by `next`, each
// chain listing newer nodes first.
#pragma once

#include <cstddef>
#include <vector>

namespace zeldef {

// Gives the table `count` chains and relinks every node into the chain that bucketOf(node) names
// for that count. Nodes are relinked, not copied, and nothing is allocated once the new table is
// made; nodes that shared a chain and share one again keep their order.
template <class Node, class BucketOf>
void rehashChains(std::vector<Node*>& buckets, std::size_t count, BucketOf bucketOf) {
  std::vector<Node*> old(count, nullptr);
  old.swap(buckets);
  for (Node* head : old) {
    // The chain reversed in place, then each node put at the head of its new chain, oldest first.
    Node* oldest = nullptr;
    while (head != nullptr) {
      Node* next = head->next;
      head->next = oldest;
      oldest = head;
      head = next;
    }
    while (oldest != nullptr) {
      Node* next = oldest->next;
      Node*& to = buckets[bucketOf(oldest)];
      oldest->next = to;
      to = oldest;
      oldest = next;
    }
  }
}

}  // namespace zeldef

// Lumped-element material nodes.
#include "MaterialNode.h"

#include <algorithm>
#include <new>

#include "Material.h"
#include "base/Memory_Alloc.h"

MaterialNode_ListHead MaterialNode_List = {nullptr, nullptr};

namespace {
int ComponentOfCode(int code) { return code == 1 ? 0 : code == 3 ? 1 : 2; }
}  // namespace

void MaterialNode_Insert(int i, int j, int k, int code, const char* name) {
  const E_Material_Record* r = Material_CellMap[i][j][k];
  if (!r || r == &Material_PaddingRecordE) return;
  Material_Node* node = new (std::nothrow) Material_Node();
  if (!node) Memory_AllocationError("MaterialNode_Insert");
  const int c = ComponentOfCode(code);
  node->i = i;
  node->j = j;
  node->k = k;
  node->eps_r = r->eps_r[c];
  node->sigma = r->sigma[c];
  node->code = code;
  node->nodesOnly = r->sigma[c] > Material_PECThreshold && E_Material_ClosedByNodesOnly(i, j, k, c);
  node->name = name ? name : "";
  node->next = nullptr;
  node->prev = MaterialNode_List.tail;
  if (MaterialNode_List.tail)
    MaterialNode_List.tail->next = node;
  else
    MaterialNode_List.head = node;
  MaterialNode_List.tail = node;
}

void MaterialNode_Restore(int i, int j, int k, const std::vector<std::string>& activeNames) {
  for (Material_Node* n = MaterialNode_List.tail; n; n = n->prev) {
    if (n->i != i || n->j != j || n->k != k) continue;
    if (std::find(activeNames.begin(), activeNames.end(), n->name) != activeNames.end()) continue;
    Material_CellMap[i][j][k] = E_Material_Common_Locate(i, j, k, ComponentOfCode(n->code),
                                                         n->eps_r, n->sigma, 0, -1.0f, 0.0f,
                                                         nullptr);
    return;
  }
}

void MaterialNode_FreeList() {
  for (Material_Node* n = MaterialNode_List.head; n;) {
    Material_Node* next = n->next;
    delete n;
    n = next;
  }
  MaterialNode_List = {nullptr, nullptr};
}

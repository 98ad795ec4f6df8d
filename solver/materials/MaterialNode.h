// Materials that lumped elements and ports gave to their edges, remembered
// under the element's name so that a parameter configuration that does not
// send an element again can put its material back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Material_Node {
  int32_t i, j, k;
  float eps_r;
  float sigma;
  int32_t code;  // 1 x edge, 3 y edge, 5 z edge
  std::string name;
  Material_Node* next;
  Material_Node* prev;
  // The edge was perfect conductor only because the node rule closed it
  // between two marked nodes (the gap between two wire ends one cell
  // apart): no metal lay on it.
  bool nodesOnly = false;
};

struct MaterialNode_ListHead {
  Material_Node* head;
  Material_Node* tail;
};

extern MaterialNode_ListHead MaterialNode_List;

// Remembers the current material of the edge (code 1/3/5) of cell (i, j, k)
// under 'name', and whether the node rule alone made it perfect conductor
// (E_Material_ClosedByNodesOnly); nothing when the cell has no record yet.
void MaterialNode_Insert(int i, int j, int k, int code, const char* name);
// Puts back, at cell (i, j, k), the material of the last element placed
// there whose name is not in 'activeNames'.
void MaterialNode_Restore(int i, int j, int k, const std::vector<std::string>& activeNames);
void MaterialNode_FreeList();

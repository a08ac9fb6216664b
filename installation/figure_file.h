#pragma once
// Figure files: figures, key frames and key sequences as text.
//
//   NODE KEYSEQ {
//   }
//   NODE KEY {
//   	Time 0
//   	Gesture "wave"
//   }
//   NODE JOINT {
//   	Name "elbow"
//   	ID    10
//   	Parent "shoulder"
//   	TSF {
//   		InitTranslation 2
//   		InitRotation    -90, 0, 0
//   	}
//   	DOF {
//   		Axis 0
//   		...
//   	}
//   }
//
// A node's parent comes before it; the first node after a KEY is that key's
// figure. Angles are written in degrees. Numbers use '.' in every locale.
#include "installation/figure_node.h"

// Writes the tree below node: a KEYSEQ with its keys, every other node with
// its children; a CAMERA writes no block of its own. 1 on success; 0 for a
// null node or path, or a file that cannot be written ("can't open file
// '%s'" / "can't write file '%s'").
int SD_figure_write(FIG_Node* node, const char* path);
// The sequence, else the last key, else the figure root of the file, with
// the geometry of its GEOM nodes opened; null when the file does not open
// or holds no node. Nodes that cannot be read are reported ("Line %d: ...")
// and dropped, as is a node whose parent is not read before it ("can't find
// node '%s'"); reading stops at the first word that is not "NODE".
FIG_Node* SD_figure_load(const char* path);

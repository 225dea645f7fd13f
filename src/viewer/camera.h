// The viewer's shared camera: the perspective and the look-at with the
// object's rotations, built the same way for a frame and for a pick so that a
// pick finds exactly what the frame shows.
#ifndef ZORVIK_VIEWER_CAMERA_H
#define ZORVIK_VIEWER_CAMERA_H

// Multiplies the perspective of a w by h window into the current matrix:
// 40 degrees vertically, near 0.01, far 2000. A height of 0 counts as 1.
void viewerPerspective(int w, int h);

// Loads the model-view matrix: the eye on the z axis at zoom * view, looking
// at (atX, atY, 0), then the rotations about x, y and z.
void viewerCamera();

#endif

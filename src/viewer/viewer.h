// The viewer: drawing the shaded mesh, picking the cell under the mouse, and
// the keyboard, arrow-key and mouse controls. Everything runs on the window's
// event-loop thread.
#ifndef ZORVIK_VIEWER_H
#define ZORVIK_VIEWER_H

// ---- View state ----
extern float xangle, yangle, zangle;   // degrees; 0 at start
extern float zoom;                     // eye distance as a multiple of view; 1.5
extern float atX, atY;                 // point looked at; 0, 0
extern int winx, winy;                 // window size; 250 by 250 at start
extern int vp[4];                      // viewport as read back by reshape
extern int win;                        // the window's id, for the quit key
extern unsigned int selectBuf[250];    // the selection buffer of a pick

// Initial drawing state: clear colour and depth test (first step of start-up).
void initDrawState();
// Lighting set-up from `view`: smooth shading, start-up material, light 0.
void initLighting();

// One frame into the current GL context's draw buffer: clear, camera and
// rotations of the view state, every cell with face3. Relies on the drawing
// state, the lighting and the projection of reshape being in place. The
// window's display and the off-screen picture both draw with it.
void drawFrame();

// Window callbacks. display draws a frame and swaps the window's buffers.
void display();
void reshape(int w, int h);
void keyb(unsigned char key, int x, int y);
void special(int key, int x, int y);
void mouse(int button, int state, int x, int y);

// Draws cell i as one lit polygon in its grey level.
void face3(int i);

// The nearest cell under window position (x, y), or -1 after the miss message.
int selectcell(int x, int y);

#endif

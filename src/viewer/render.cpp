// Scene rendering: every cell drawn as one lit triangle in the grey level of
// its activator, the camera and rotations of the view state, and the window's
// reshape handling.
#include "viewer/viewer.h"

#include <GL/glut.h>

#include "mesh/store.h"
#include "viewer/camera.h"

float xangle = 0, yangle = 0, zangle = 0;
float zoom = 1.5f;
float atX = 0, atY = 0;
int winx = 250, winy = 250;
int vp[4] = {0, 0, 0, 0};
int win = 0;
unsigned int selectBuf[250];

void initDrawState() {
    glClearColor(0.0f, 0.0f, 0.5f, 1.0f);
    glEnable(GL_DEPTH_TEST);
}

void initLighting() {
    static const GLfloat specular[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    static const GLfloat shininess[1] = {10.0f};
    static const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 0.5f};
    // w = 0: a directional light. The model-view matrix is still the identity
    // here, so the direction is fixed relative to the eye, not to the object.
    const GLfloat position[4] = {-view, -view, -view, 0.0f};

    glShadeModel(GL_SMOOTH);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT, GL_SHININESS, shininess);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void viewerPerspective(int w, int h) {
    const double aspect = static_cast<double>(w) / static_cast<double>(h == 0 ? 1 : h);
    gluPerspective(40.0, aspect, 0.01, 2000.0);
}

void viewerCamera() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The eye distance is the product of the two floats, handed over in double.
    const float eye = zoom * view;
    gluLookAt(0.0, 0.0, static_cast<double>(eye),
              static_cast<double>(atX), static_cast<double>(atY), 0.0,
              0.0, 1.0, 0.0);
    glRotatef(xangle, 1.0f, 0.0f, 0.0f);
    glRotatef(yangle, 0.0f, 1.0f, 0.0f);
    glRotatef(zangle, 0.0f, 0.0f, 1.0f);
}

void face3(int i) {
    const float a = activator[i];
    const GLfloat grey[4] = {a, a, a, 1.0f};
    glColor3fv(grey);
    glMaterialfv(GL_FRONT, GL_SPECULAR, grey);
    glMaterialfv(GL_FRONT, GL_AMBIENT, grey);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, grey);
    glBegin(GL_POLYGON);
    for (int k = 0; k < 3; ++k) {
        const int v = faces[i][k];
        glNormal3fv(normals[v]);
        glVertex3fv(vertices[v]);
    }
    glEnd();
}

void drawFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewerCamera();
    for (int i = 0; i < nfaces; ++i) face3(i);
}

void display() {
    drawFrame();
    glutSwapBuffers();
}

void reshape(int w, int h) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    viewerPerspective(w, h);
    glViewport(0, 0, w, h);
    winx = w;
    winy = h;
    glGetIntegerv(GL_VIEWPORT, vp);
}

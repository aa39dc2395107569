/* A small host of the Glyphwright engine in C: turns a picture into ASCII
 * art with a progress line, cancels on request, then letters a banner.
 *
 *   cc convert.c $(pkg-config --cflags --libs glw) -o convert
 *   ./convert photo.jpg photo.txt
 */
#include <glw.h>

#include <stdio.h>
#include <stdlib.h>

/* Progression: the share done in percent, after each row of the text. */
static void onProgress(void* user, float* percent) {
    int* events = user;
    ++*events;
    fprintf(stderr, "\r%5.1f %%", *percent);
}

/* The engine's message boxes (a picture it cannot read, About...). */
static int onMessage(void* user, int icon, int buttons, const char* title, const char* text) {
    (void)user;
    (void)buttons;
    fprintf(stderr, "[%d] %s : %s\n", icon, title, text);
    return 1; /* OK */
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "Utilisation : %s IMAGE TEXTE\n", argv[0]);
        return 2;
    }
    glw_SetMessageHandler(onMessage, NULL);

    glw_object* app = glw_CreateObject("GLW.Application");
    if (!app) {
        fprintf(stderr, "classe GLW.Application inconnue\n");
        return 4;
    }
    int events = 0;
    glw_Application_OnProgression(app, onProgress, &events);

    /* Zoom 0.5, characters twice as high as wide, the default ramp. */
    glw_error err;
    int16_t ok =
        glw_Application_ConvImgVersASCII(app, argv[1], argv[2], 0.5, 0.5, "", GLW_TRUE, &err);
    fprintf(stderr, "\n");
    if (err.number != 0) { /* this method reports failures in a box: never here */
        fprintf(stderr, "Erreur n°%d : %s\n", err.number, err.description);
        return 3;
    }
    printf("ConvImgVersASCII : %s, %d événements\n", ok == GLW_TRUE ? "vrai" : "faux", events);

    /* A String by reference: the engine hands back a new string (the text
     * lower-cased) that the caller frees, as it frees the result. */
    char text[] = "Ok";
    char* sTxt = text;
    uint8_t font = 3;
    char* banner = glw_Application_GenerateurTexte(app, &sTxt, &font, &err);
    if (err.number == 0) {
        printf("%s (%s)\n%s", "GenerateurTexte", sTxt, banner);
        glw_FreeString(banner);
    }
    if (sTxt != text) glw_FreeString(sTxt);

    /* An error that reaches the host: font 4 does not exist. */
    font = 4;
    sTxt = text;
    banner = glw_Application_GenerateurTexte(app, &sTxt, &font, &err);
    printf("police 4 : Erreur n°%d : %s\n", err.number, err.description);
    if (sTxt != text) glw_FreeString(sTxt);
    glw_FreeString(banner); /* NULL on error: freeing NULL does nothing */

    glw_Application_OnProgression(app, NULL, NULL);
    glw_Release(app);
    return ok == GLW_TRUE ? 0 : 1;
}

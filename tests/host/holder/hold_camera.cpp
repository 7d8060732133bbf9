// Holds the camera at a libgphoto2 port, as another photo program would: opens it through libgphoto2, says
// "holding" on standard output, and lets go when its standard input ends.
//   hold_camera PORT
#include <gphoto2/gphoto2-abilities-list.h>
#include <gphoto2/gphoto2-camera.h>
#include <gphoto2/gphoto2-port-info-list.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: hold_camera PORT\n");
        return 64;
    }
    GPPortInfoList *ports = nullptr;
    GPPortInfo port;
    gp_port_info_list_new(&ports);
    gp_port_info_list_load(ports);
    const int index = gp_port_info_list_lookup_path(ports, argv[1]);
    if (index < GP_OK || gp_port_info_list_get_info(ports, index, &port) < GP_OK) {
        std::fprintf(stderr, "hold_camera: no port %s\n", argv[1]);
        return 1;
    }
    Camera *camera = nullptr;
    GPContext *context = gp_context_new();
    gp_camera_new(&camera);
    gp_camera_set_port_info(camera, port);
    // No model given: libgphoto2 takes the one it detects at the port.
    if (const int result = gp_camera_init(camera, context); result < GP_OK) {
        std::fprintf(stderr, "hold_camera: %s\n", gp_result_as_string(result));
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    gp_camera_exit(camera, context);
    gp_camera_free(camera);
    gp_context_unref(context);
    gp_port_info_list_free(ports);
    return 0;
}

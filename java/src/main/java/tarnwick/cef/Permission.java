package tarnwick.cef;

import java.util.EnumSet;
import java.util.Locale;
import java.util.Set;

/**
 * What a page may ask permission for: CEF's permission prompt types ({@code
 * cef_permission_request_types_t}) and its media capture types ({@code
 * cef_media_access_permission_types_t}). {@link #CAMERA} and {@link #MICROPHONE} stand for both
 * CEF's prompt types and its device capture types.
 */
public enum Permission {
  AR_SESSION(1 << 0, 0, "use augmented reality"),
  CAMERA_PAN_TILT_ZOOM(1 << 1, 0, "move your camera"),
  CAMERA(1 << 2, 1 << 1, "use your camera"),
  CAPTURED_SURFACE_CONTROL(1 << 3, 0, "control a captured tab or window"),
  CLIPBOARD_READ(1 << 4, 0, "see text and images copied to the clipboard"),
  TOP_LEVEL_STORAGE_ACCESS(1 << 5, 0, "use cookies across sites"),
  DISK_QUOTA(1 << 6, 0, "store data on this device"),
  LOCAL_FONTS(1 << 7, 0, "use the fonts on this device"),
  GEOLOCATION(1 << 8, 0, "use your location"),
  HAND_TRACKING(1 << 9, 0, "track your hands"),
  IDENTITY_PROVIDER(1 << 10, 0, "sign you in with an identity provider"),
  IDLE_DETECTION(1 << 11, 0, "know when you are actively using this device"),
  MICROPHONE(1 << 12, 1 << 0, "use your microphone"),
  MIDI_SYSEX(1 << 13, 0, "control and reprogram your MIDI devices"),
  MULTIPLE_DOWNLOADS(1 << 14, 0, "download multiple files"),
  NOTIFICATIONS(1 << 15, 0, "show notifications"),
  KEYBOARD_LOCK(1 << 16, 0, "capture your keyboard"),
  POINTER_LOCK(1 << 17, 0, "lock your mouse pointer"),
  PROTECTED_MEDIA_IDENTIFIER(1 << 18, 0, "play protected content"),
  REGISTER_PROTOCOL_HANDLER(1 << 19, 0, "open links of a protocol"),
  STORAGE_ACCESS(1 << 20, 0, "use cookies and site data"),
  VR_SESSION(1 << 21, 0, "use virtual reality"),
  WEB_APP_INSTALLATION(1 << 22, 0, "install a web application"),
  WINDOW_MANAGEMENT(1 << 23, 0, "manage windows on all your displays"),
  FILE_SYSTEM_ACCESS(1 << 24, 0, "edit files on this device"),
  LOCAL_NETWORK_ACCESS(1 << 25, 0, "connect to devices on your local network"),
  LOCAL_NETWORK(1 << 26, 0, "find and connect to devices on your local network"),
  LOOPBACK_NETWORK(1 << 27, 0, "connect to services on this device"),
  SENSORS(1 << 28, 0, "use your motion sensors"),
  DESKTOP_AUDIO_CAPTURE(0, 1 << 2, "capture your computer's audio"),
  DESKTOP_VIDEO_CAPTURE(0, 1 << 3, "capture your screen");

  private final int cefPermissionType;
  private final int cefMediaType;
  private final String description;

  Permission(int cefPermissionType, int cefMediaType, String description) {
    this.cefPermissionType = cefPermissionType;
    this.cefMediaType = cefMediaType;
    this.description = description;
  }

  /** CEF's permission prompt bit, 0 for a capture that has none. */
  public int cefPermissionType() {
    return cefPermissionType;
  }

  /** CEF's media capture bit, 0 for a permission that is not a capture. */
  public int cefMediaType() {
    return cefMediaType;
  }

  /** What a person grants, for a prompt: "use your location". */
  public String description() {
    return description;
  }

  /**
   * The permissions of CEF's prompt bits {@code permissionTypes} and media capture bits {@code
   * mediaTypes}. A bit this enum does not name throws IllegalArgumentException naming it.
   */
  public static Set<Permission> fromCef(int permissionTypes, int mediaTypes) {
    Set<Permission> set = EnumSet.noneOf(Permission.class);
    int unknownPermissions = permissionTypes;
    int unknownMedia = mediaTypes;
    for (Permission p : values()) {
      if ((permissionTypes & p.cefPermissionType) != 0 || (mediaTypes & p.cefMediaType) != 0) {
        set.add(p);
      }
      unknownPermissions &= ~p.cefPermissionType;
      unknownMedia &= ~p.cefMediaType;
    }
    if (unknownPermissions != 0 || unknownMedia != 0) {
      throw new IllegalArgumentException(String.format(Locale.ROOT,
          "unknown permission bits: permission types 0x%x, media types 0x%x", unknownPermissions,
          unknownMedia));
    }
    return set;
  }

  /**
   * The permission named {@code name}, as the constant or in lower case with dashes or
   * underscores ("clipboard-read"); an unknown name throws IllegalArgumentException listing the
   * known ones.
   */
  public static Permission forName(String name) {
    String key = name.trim().toUpperCase(Locale.ROOT).replace('-', '_');
    for (Permission p : values()) {
      if (p.name().equals(key)) {
        return p;
      }
    }
    throw new IllegalArgumentException("unknown permission \"" + name + "\" (known: "
        + EnumSet.allOf(Permission.class) + ")");
  }
}

package tarnwick.cef.swing;

import java.awt.Component;
import java.awt.GraphicsEnvironment;
import java.awt.GridBagConstraints;
import java.awt.GridBagLayout;
import java.awt.Insets;
import java.net.URI;
import java.util.Arrays;
import java.util.EnumMap;
import java.util.HashMap;
import java.util.Map;
import java.util.Set;
import java.util.stream.Collectors;
import javax.swing.JLabel;
import javax.swing.JOptionPane;
import javax.swing.JPanel;
import javax.swing.JPasswordField;
import javax.swing.JTextField;
import javax.swing.SwingUtilities;
import tarnwick.cef.AuthCallback;
import tarnwick.cef.Permission;
import tarnwick.cef.PermissionCallback;

/**
 * The Swing answers {@link BrowserComponent} gives a page's permission requests and logins when
 * the application's listener does not: a prompt naming the site and what it wants ("example.org
 * wants to: use your location", Allow / Block), whose answer is remembered per origin and
 * permission while the component lives, and a login dialog naming the host and realm. Without a
 * display (headless) permissions are denied and logins cancelled. Page texts are shown as plain
 * text. Any thread may call these; dialogs run on Swing's thread, and the decisions are read and
 * written there only.
 */
final class TrustPrompts {
  private final Component owner;
  // Origin -> the person's decisions; Swing's thread only.
  private final Map<String, Map<Permission, Boolean>> decisions = new HashMap<>();

  TrustPrompts(Component owner) {
    this.owner = owner;
  }

  /** Asks the person (or answers from what they decided before for this origin). */
  void askPermission(String origin, Set<Permission> permissions, PermissionCallback callback) {
    if (GraphicsEnvironment.isHeadless()) {
      callback.deny();
      return;
    }
    SwingUtilities.invokeLater(() -> {
      try {
        Map<Permission, Boolean> known =
            decisions.computeIfAbsent(origin, o -> new EnumMap<>(Permission.class));
        if (known.keySet().containsAll(permissions)) {
          if (permissions.stream().allMatch(known::get)) {
            callback.grant();
          } else {
            callback.deny();
          }
          return;
        }
        String wants = permissions.stream().map(Permission::description)
            .collect(Collectors.joining(", "));
        JLabel message = plainLabel(siteOf(origin) + " wants to: " + wants);
        Object[] options = {"Allow", "Block"};
        int choice = JOptionPane.showOptionDialog(owner, message, "Permission request",
            JOptionPane.DEFAULT_OPTION, JOptionPane.QUESTION_MESSAGE, null, options, options[1]);
        if (choice == JOptionPane.CLOSED_OPTION) {
          callback.dismiss();
          return;
        }
        boolean allowed = choice == 0;
        for (Permission p : permissions) {
          known.put(p, allowed);
        }
        if (allowed) {
          callback.grant();
        } else {
          callback.deny();
        }
      } catch (RuntimeException e) {
        callback.deny();
        throw e;
      }
    });
  }

  /** A login dialog; OK logs in with what was typed, anything else cancels. */
  void askLogin(String host, int port, String realm, boolean isProxy, AuthCallback callback) {
    if (GraphicsEnvironment.isHeadless()) {
      callback.cancel();
      return;
    }
    SwingUtilities.invokeLater(() -> {
      JTextField user = new JTextField(20);
      JPasswordField password = new JPasswordField(20);
      try {
        JPanel panel = new JPanel(new GridBagLayout());
        GridBagConstraints c = new GridBagConstraints();
        c.insets = new Insets(2, 2, 2, 2);
        c.anchor = GridBagConstraints.WEST;
        c.gridwidth = 2;
        String server = (isProxy ? "The proxy " : "") + host + (port > 0 ? ":" + port : "");
        panel.add(plainLabel(server + " asks you to sign in"), c);
        c.gridy = 1;
        panel.add(plainLabel("Realm: " + realm), c);
        c.gridwidth = 1;
        c.gridy = 2;
        panel.add(new JLabel("User name"), c);
        panel.add(user, c);
        c.gridy = 3;
        panel.add(new JLabel("Password"), c);
        panel.add(password, c);
        int choice = JOptionPane.showConfirmDialog(owner, panel, "Sign in",
            JOptionPane.OK_CANCEL_OPTION, JOptionPane.PLAIN_MESSAGE);
        if (choice == JOptionPane.OK_OPTION) {
          char[] typed = password.getPassword();
          try {
            callback.cont(user.getText(), new String(typed));
          } finally {
            Arrays.fill(typed, '\0');
          }
        } else {
          callback.cancel();
        }
      } catch (RuntimeException e) {
        callback.cancel();
        throw e;
      } finally {
        password.setText("");
      }
    });
  }

  // "example.org" of "https://example.org:8443"; the origin itself when it has no host.
  static String siteOf(String origin) {
    try {
      String host = URI.create(origin).getHost();
      return host == null || host.isEmpty() ? origin : host;
    } catch (IllegalArgumentException e) {
      return origin;
    }
  }

  // A label that never reads its text as HTML (page text is data).
  private static JLabel plainLabel(String text) {
    JLabel label = new JLabel(text);
    label.putClientProperty("html.disable", Boolean.TRUE);
    return label;
  }
}

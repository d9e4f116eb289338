package tarnwick.cef;

import java.util.ArrayList;
import java.util.List;

/** Input-method arguments as the in-process natives take and give them: flat int arrays. */
final class ImeArguments {
  private ImeArguments() {}

  /** Five ints per underline: from, to, color, backgroundColor, thick (0/1); null entries skipped. */
  static int[] flatten(List<CompositionUnderline> underlines) {
    if (underlines == null) {
      return new int[0];
    }
    List<CompositionUnderline> present = new ArrayList<>();
    for (CompositionUnderline u : underlines) {
      if (u != null) {
        present.add(u);
      }
    }
    int[] flat = new int[present.size() * 5];
    int i = 0;
    for (CompositionUnderline u : present) {
      flat[i++] = u.range().from();
      flat[i++] = u.range().to();
      flat[i++] = u.color();
      flat[i++] = u.backgroundColor();
      flat[i++] = u.thick() ? 1 : 0;
    }
    return flat;
  }

  /** Rectangles from x, y, width, height quadruples (a trailing partial one is dropped). */
  static List<Rectangle> rectangles(int[] flat) {
    List<Rectangle> rects = new ArrayList<>();
    if (flat != null) {
      for (int i = 0; i + 3 < flat.length; i += 4) {
        rects.add(new Rectangle(flat[i], flat[i + 1], flat[i + 2], flat[i + 3]));
      }
    }
    return List.copyOf(rects);
  }
}

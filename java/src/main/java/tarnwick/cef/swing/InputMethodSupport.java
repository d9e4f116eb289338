package tarnwick.cef.swing;

import java.awt.Component;
import java.awt.IllegalComponentStateException;
import java.awt.Rectangle;
import java.awt.event.InputMethodEvent;
import java.awt.event.InputMethodListener;
import java.awt.font.TextHitInfo;
import java.awt.im.InputMethodRequests;
import java.text.AttributedCharacterIterator;
import java.text.AttributedString;
import java.text.CharacterIterator;
import java.util.List;
import java.util.function.Consumer;
import tarnwick.cef.Browser;
import tarnwick.cef.CompositionUnderline;
import tarnwick.cef.Range;

/**
 * The component's part in Java's input methods: turns their events into the browser's composition
 * and commit calls, and tells them where the composition is (for the candidate window) from the
 * character bounds the page last reported.
 *
 * <p>Threads: the events and requests come on the event thread; browser calls go through {@code
 * onBrowser} (to the runtime thread); the bounds are written by the delivering thread (volatile).
 */
final class InputMethodSupport implements InputMethodListener, InputMethodRequests {
  private static final int UNDERLINE_COLOR = 0xFF000000;

  private final Component component;
  private final Consumer<Consumer<Browser>> onBrowser;
  // The composition's character bounds in view coordinates, as last reported (never null).
  private volatile List<tarnwick.cef.Rectangle> characterBounds = List.of();
  // Event thread: whether a composition is shown in the page.
  private boolean composing;

  InputMethodSupport(Component component, Consumer<Consumer<Browser>> onBrowser) {
    this.component = component;
    this.onBrowser = onBrowser;
  }

  /** The page reported the composition's character bounds (any thread). */
  void boundsChanged(List<tarnwick.cef.Rectangle> bounds) {
    characterBounds = bounds == null ? List.of() : List.copyOf(bounds);
  }

  // ---- InputMethodListener (event thread) ----

  /**
   * The committed part (the first {@code getCommittedCharacterCount()} characters) is committed,
   * the rest shown as the composition with the caret where the input method puts it; an event with
   * neither ends a composition with nothing.
   */
  @Override
  public void inputMethodTextChanged(InputMethodEvent event) {
    StringBuilder committed = new StringBuilder();
    StringBuilder composed = new StringBuilder();
    AttributedCharacterIterator text = event.getText();
    if (text != null) {
      int committedCount = event.getCommittedCharacterCount();
      int i = 0;
      for (char c = text.first(); c != CharacterIterator.DONE; c = text.next(), i++) {
        (i < committedCount ? committed : composed).append(c);
      }
    }
    if (committed.length() > 0) {
      String commit = committed.toString();
      onBrowser.accept(b -> b.imeCommitText(commit, Range.INVALID, 0));
      composing = false;
    }
    if (composed.length() > 0) {
      String composition = composed.toString();
      int caret = composition.length();
      TextHitInfo hit = event.getCaret();
      if (hit != null) {
        caret = Math.max(0, Math.min(composition.length(),
            hit.getInsertionIndex() - committed.length()));
      }
      int at = caret;
      List<CompositionUnderline> underline = List.of(new CompositionUnderline(
          new Range(0, composition.length()), UNDERLINE_COLOR, 0, false));
      onBrowser.accept(
          b -> b.imeSetComposition(composition, underline, Range.INVALID, new Range(at, at)));
      composing = true;
    } else if (committed.length() == 0 && composing) {
      onBrowser.accept(Browser::imeCancelComposition);
      composing = false;
    }
    event.consume();
  }

  @Override
  public void caretPositionChanged(InputMethodEvent event) {
    event.consume();
  }

  // ---- InputMethodRequests (event thread) ----

  /**
   * The screen rectangle of the composition character at {@code offset} (the first when null or
   * out of range), so the candidate window opens under it; the component's top left corner before
   * the page has reported any bounds.
   */
  @Override
  public Rectangle getTextLocation(TextHitInfo offset) {
    java.awt.Point origin = new java.awt.Point(0, 0);
    try {
      origin = component.getLocationOnScreen();
    } catch (IllegalComponentStateException notShowing) {
      // Not on screen: view coordinates are all there is.
    }
    List<tarnwick.cef.Rectangle> bounds = characterBounds;
    if (bounds.isEmpty()) {
      return new Rectangle(origin.x, origin.y, 0, 0);
    }
    int index = offset == null ? 0 : offset.getInsertionIndex();
    tarnwick.cef.Rectangle r = bounds.get(Math.max(0, Math.min(bounds.size() - 1, index)));
    return new Rectangle(origin.x + r.x(), origin.y + r.y(), r.width(), r.height());
  }

  @Override
  public TextHitInfo getLocationOffset(int x, int y) {
    return null;
  }

  @Override
  public int getInsertPositionOffset() {
    return 0;
  }

  @Override
  public AttributedCharacterIterator getCommittedText(
      int beginIndex, int endIndex, AttributedCharacterIterator.Attribute[] attributes) {
    return new AttributedString("").getIterator();
  }

  @Override
  public int getCommittedTextLength() {
    return 0;
  }

  @Override
  public AttributedCharacterIterator cancelLatestCommittedText(
      AttributedCharacterIterator.Attribute[] attributes) {
    return null;
  }

  @Override
  public AttributedCharacterIterator getSelectedText(
      AttributedCharacterIterator.Attribute[] attributes) {
    return new AttributedString("").getIterator();
  }
}

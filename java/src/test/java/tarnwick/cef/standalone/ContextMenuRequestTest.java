package tarnwick.cef.standalone;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import tarnwick.cef.ContextMenuCallback;
import tarnwick.cef.MenuItem;

/** The program's context-menu request as the listener gets it, and its callback's one answer. */
class ContextMenuRequestTest {
  @Test
  void aPayloadReadsAsParamsAndItems() {
    ContextMenuRequest request = ContextMenuRequest.parse("7|10,-20,53,1,24,t|http%3A%2F%2Fh%2Fa"
        + "|src|page|frame|A%7Cb%20%C3%A4|sel%0Aected|113,t,%26Copy|-1,f,|114,f,Paste%2C%20now");
    assertEquals(7, request.questionId());
    assertEquals(10, request.params().x());
    assertEquals(-20, request.params().y());
    assertEquals(53, request.params().typeFlags());
    assertEquals("http://h/a", request.params().linkUrl());
    assertEquals("src", request.params().sourceUrl());
    assertEquals("page", request.params().pageUrl());
    assertEquals("A|b \u00e4", request.params().titleText());
    assertEquals("sel\nected", request.params().selectionText());
    assertTrue(request.params().isEditable());
    assertTrue(request.params().canCopy() && request.params().canPaste());
    assertEquals(List.of(new MenuItem(113, "&Copy", true), MenuItem.separator(),
        new MenuItem(114, "Paste, now", false)), request.items());
    assertEquals(List.of(), ContextMenuRequest.parse("1|0,0,1,0,0,f||||||").items());
  }

  @Test
  void aBrokenPayloadIsRefused() {
    for (String payload : new String[] {"", "1|0,0,1,0,0,f|||||", "1|0,0,1,0,0|||||||",
        "x|0,0,1,0,0,f||||||", "1|0,0,1,0,0,f||||||%zz", "1|0,0,1,0,0,f|||||||113,t"}) {
      assertThrows(IllegalArgumentException.class, () -> ContextMenuRequest.parse(payload), payload);
    }
  }

  @Test
  void theCallbackAnswersOnce() {
    List<String> answers = new ArrayList<>();
    ContextMenuCallback callback = new ContextMenuCallback((id, accept, number, text, paths,
        keepOpen) -> answers.add(id + "," + accept + "," + number), 4);
    callback.run(113);
    callback.cancel();
    callback.run(114);
    assertEquals(List.of("4,true,113"), answers);
    assertTrue(callback.isAnswered());
  }
}

# SPDX-License-Identifier: MIT
"""Menus a hostile page builds as deep or as wide as it can, on the real program: a chain of
20,000 submenus made from ids stops at the nesting limit, every call answers at once, and the
deepest menu allowed is shown and closed in a moment; closing a wide menu bar grows with its
size, not with its square."""
from harness.pages import offline_session

# Times in milliseconds, measured in the page around each call.
CHAIN = """
const [count, done] = arguments;
const invoke = window.casco.invoke;
(async () => {
  let top = await invoke('plugin:menu|new', {kind: 'submenu'});
  let made = 0, refusal = null, slowest = 0;
  const started = performance.now();
  for (let i = 0; i < count; i++) {
    const before = performance.now();
    try { top = await invoke('plugin:menu|new', {kind: 'submenu', items: [top]}); made++; }
    catch (e) { refusal = String(e); }
    slowest = Math.max(slowest, performance.now() - before);
  }
  const total = performance.now() - started;
  let whole;
  try { await invoke('plugin:menu|new', {kind: 'menu', items: [top]}); whole = 'made'; }
  catch (e) { whole = String(e); }
  // The deepest menu there can be: the chain below its top, under a menu bar.
  const below = await invoke('plugin:menu|remove_at', {rid: top, position: 0});
  const menu = await invoke('plugin:menu|new', {kind: 'menu', items: [below]});
  let t = performance.now();
  await invoke('plugin:menu|set_as_window_menu', {rid: menu});
  const shown = performance.now() - t;
  t = performance.now();
  await invoke('plugin:menu|remove_at', {rid: menu, position: 0});
  await invoke('plugin:resources|close', {rid: menu});
  const closed = performance.now() - t;
  return {made, refusal, slowest, total, whole, shown, closed};
})().then(done, e => done({error: String(e)}));
"""

WIDE = """
const [count, done] = arguments;
const invoke = window.casco.invoke;
(async () => {
  const items = [];
  for (let i = 0; i < count; i++) items.push({text: 'Item ' + i, accelerator: 'Ctrl+Alt+F' + (1 + i % 12)});
  const menu = await invoke('plugin:menu|new', {kind: 'menu', items: [{kind: 'submenu', text: 'Wide', items}]});
  await invoke('plugin:menu|set_as_window_menu', {rid: menu});
  const t = performance.now();
  await invoke('plugin:resources|close', {rid: menu});
  return performance.now() - t;
})().then(done, e => done('error: ' + e));
"""


def test_a_chain_of_twenty_thousand_submenus_stops_at_the_limit(app_env, webdriver, wait_for):
    session = offline_session(app_env, webdriver, wait_for)
    session.set_timeouts(script_ms=300_000)
    result = session.execute_async(CHAIN, 20_000)
    print("chain of 20,000:", result)
    assert "error" not in result, result
    assert result["made"] == 16, result
    assert result["refusal"] == "menus nest at most 16 deep", result
    assert result["whole"] == "menus nest at most 16 deep", result
    # Each call is one small tree walk; the menu bar and its end are 16 levels of widgets.
    assert result["slowest"] < 1000, result
    assert result["shown"] < 500 and result["closed"] < 500, result


def test_closing_a_wide_menu_bar_is_not_quadratic(app_env, webdriver, wait_for):
    session = offline_session(app_env, webdriver, wait_for)
    session.set_timeouts(script_ms=300_000)
    small, large = 1000, 4000
    times = {}
    for count in (small, large, small, large):  # the best of two for each size
        took = session.execute_async(WIDE, count)
        assert not isinstance(took, str), took
        times[count] = min(times.get(count, took), took)
    print("close of a wide menu bar (ms):", times)
    # Four times the items: about four times the time; a square would be sixteen.
    assert times[large] < 8 * max(times[small], 5), times

// The page texts that name a facility of the operating system, worded for the system the page is
// built for. Windows keeps the words the page was first written with; Linux names its own
// counterpart. texts.js merges the chosen set into its tables and holds no copy of these keys.

const windows = {
  ko: {
    "set.themeDesc": "자동은 Windows 밝기 설정을 따라가요",
    "set.autostart": "Windows 켤 때 같이 켜기",
    "set.rootsDefault": "문서 · 바탕 화면 · C:\\dev",
    "works.empty": "아직 찾은 작업이 없어요. 문서 · 바탕 화면 · C:\\dev에서 파일을 2개 이상 고친 폴더가 여기에 떠요.",
    "conn.keyOnly": "Anthropic 키예요. Windows 자격 증명에만 저장돼요",
  },
  en: {
    "set.themeDesc": "Auto follows your Windows light/dark setting",
    "set.autostart": "Start with Windows",
    "set.rootsDefault": "Documents · Desktop · C:\\dev",
    "works.empty": "No work found yet. Folders in Documents, Desktop or C:\\dev where you changed 2 or more files show up here.",
    "conn.keyOnly": "Your Anthropic key. It's stored only in Windows Credential Manager",
  },
};

// WebKitGTK takes the light or dark preference from the GTK theme, so "auto" names the desktop
// theme rather than a system setting.
const linux = {
  ko: {
    "set.themeDesc": "자동은 데스크톱 테마의 밝기를 따라가요",
    "set.autostart": "로그인할 때 같이 켜기",
    "set.rootsDefault": "문서 · 바탕 화면 · ~/dev",
    "works.empty": "아직 찾은 작업이 없어요. 문서 · 바탕 화면 · ~/dev에서 파일을 2개 이상 고친 폴더가 여기에 떠요.",
    "conn.keyOnly": "Anthropic 키예요. 시스템 키링에만 저장돼요",
  },
  en: {
    "set.themeDesc": "Auto matches your desktop theme, light or dark",
    "set.autostart": "Start at login",
    "set.rootsDefault": "Documents · Desktop · ~/dev",
    "works.empty": "No work found yet. Folders in Documents, Desktop or ~/dev where you changed 2 or more files show up here.",
    "conn.keyOnly": "Your Anthropic key. It's stored only in your system keyring",
  },
};

// Both sets, for the tests that compare them; the page itself reads only platformTexts.
export const wordings = { windows, linux };

// __CORVANE_PLATFORM__ is a literal set by vite.config.js, so the build keeps only one set.
export const platformTexts = __CORVANE_PLATFORM__ === "windows" ? windows : linux;

'use strict';
(function () {
  const DEFAULT_API_URL = 'https://api.vontari.com';
  const DEFAULT_LOCAL_API_URL = 'http://127.0.0.1:11434/v1';
  const LANG_KEY = 'vontari_runner_lang';
  const ENGINES = ['antigravity', 'claude-code', 'codex', 'local-api', 'shell'];
  const CLI_ENGINES = ['antigravity', 'claude-code', 'codex'];
  const MAX_CARDS = 100;
  const HINT_KEYS = {
    antigravity: 'hintAgyCli', 'claude-code': 'hintClaude', codex: 'hintCodex',
    'local-api': 'hintLocalApi', shell: 'hintShell'
  };

  const I18N = {
    tr: {
      connectionSettings: 'Bağlantı Ayarları',
      btnSignIn: '🔑 Giriş Yap',
      signInShort: 'Giriş Yap',
      connectedAccount: 'Bağlı Hesap',
      heroNeedAuthTitle: 'Hesap Bağlantısı Bekleniyor',
      heroNeedAuthSub: 'Canlı köprüyü başlatmak için Vontari API anahtarınızı tanımlayın veya giriş yapın.',
      heroActiveTitle: 'Köprü Aktif & Dinliyor',
      heroActiveSub: 'Vontari görev ve mesajları gerçek zamanlı olarak seçili yapay zekâya iletilir.',
      heroPausedTitle: 'Köprü Duraklatıldı',
      heroPausedSub: 'Gelen olaylar geçici olarak bekletiliyor. İstediğiniz an devam ettirebilirsiniz.',
      btnPause: 'Duraklat',
      btnResume: 'Devam Et',
      autostartLabel: 'Otomatik Başlat',
      autostartTitleInstalled: 'Otomatik başlatma açık: Vontari RO Rirado oturum açıldığında arka planda başlar. Kaldırmak için tıklayın.',
      autostartTitleNotInstalled: 'Vontari RO Rirado oturum açıldığında arka planda otomatik başlasın.',
      aiEngineTitle: 'Yapay Zekâ Motoru',
      modelAndLocalApi: 'Model ve Yerel API',
      macosPermTitle: 'macOS erişim izni gerekiyor',
      macosPermDesc: 'İşletim sistemi çalışma klasörüne erişimi engelliyor. Vontari RO Rirado için Tam Disk Erişimi verin, ardından servisi yeniden başlatın.',
      btnOpenPermSettings: 'Tam Disk Erişimi Ayarlarını Aç',
      btnRevealBinary: 'Çalıştırılabilir Dosyayı Göster',
      btnRestartService: 'Servisi Yeniden Başlat',
      restartingService: '🔄 Servis yeniden başlatılıyor, yeniden bağlanılıyor...',
      restartedServiceOk: '✅ Servis yeniden başlatıldı ve hazır.',
      labelWorkspaceDir: 'Çalışma klasörü',
      phWorkspaceDir: 'örn. ~/projeler/uygulama',
      hintWorkspaceDir: 'AI araçları bu klasörde başlar. Sohbet içinden oda bazlı değiştirmek için /klasor <yol> komutunu kullanabilirsiniz.',
      cardLocalApi: 'Yerel API',
      cardTerminal: 'Terminal',
      hintAgyCli: 'Antigravity CLI (agy) mesajları bu bilgisayarda yanıtlar.',
      hintClaude: 'Claude Code CLI (claude) mesajları bu bilgisayarda yanıtlar.',
      hintCodex: 'OpenAI Codex CLI (codex) mesajları bu bilgisayarda yanıtlar.',
      hintLocalApi: 'OpenAI uyumlu yerel bir sunucu (Ollama / LM Studio) mesajları yanıtlar. Adresini aşağıdaki ayarlardan girin.',
      hintShell: 'Mesajlar bu bilgisayarda kabuk komutu olarak çalıştırılır ve çıktısı yanıt olarak gönderilir.',
      noCliTitle: 'Bilgisayarınızda kurulu bir AI CLI bulunamadı',
      noCliDesc: 'Köprünün yapay zekâ ile yanıt verebilmesi için birini tek tıkla kurun:',
      installAgy: 'Antigravity Kur',
      installClaude: 'Claude Code Kur',
      installCodex: 'Codex Kur',
      btnInstall: 'Kur',
      btnCopy: 'Kopyala',
      copied: 'Kopyalandı',
      selectedCliMissing: '{name} bu bilgisayarda kurulu değil. Tek tıkla kurabilir veya aşağıdaki komutu terminalde çalıştırabilirsiniz:',
      installingCli: '⏳ {name} kuruluyor... Bu işlem 1-2 dakika sürebilir.',
      installSuccessNextStep: 'Sonraki adım:',
      installFailedPrefix: 'Kurulum başarısız oldu',
      badgeActive: 'Aktif Motor',
      badgeUnreachable: 'Erişilemiyor',
      badgeNotInstalled: 'Kurulu Değil',
      badgeRunning: 'Çalışıyor',
      badgeInstalled: 'Kurulu',
      badgeStopped: 'Kapalı',
      labelDefaultModel: 'Varsayılan model',
      phDefaultModel: 'Boş bırakılırsa motorun varsayılanı',
      labelLocalApiUrl: 'Yerel API adresi',
      labelLocalApiKey: 'Yerel API anahtarı',
      phLocalApiKey: 'Boş bırakılırsa kayıtlı anahtar korunur',
      labelAllowedUsers: 'Asistanı kullanabilecek kişiler',
      sessionsTitle: 'Odaların oturumları: bu bilgisayarda terminalde sürdürmek için',
      sessionsEmpty: 'Henüz saklanan oturum yok.',
      phAllowedUsers: 'Kullanıcı kimlikleri, virgülle ayrılmış',
      hintAllowedUsers: 'Boş: asistanın odalarındaki herkes.',
      openAccessWarning: '⚠️ Asistanın odalarındaki herkes bu bilgisayarda yapay zekâ araçlarını çalıştırabilir.',
      btnSaveSettings: 'Kaydet',
      saving: 'Kaydediliyor...',
      savedDefault: 'Ayarlar kaydedildi.',
      saveFailed: 'Ayarlar kaydedilemedi.',
      errorPrefix: 'Hata',
      tabLiveStream: 'Canlı Akış',
      tabQuickTest: 'Hızlı Test',
      btnClear: 'Temizle',
      emptyStreamTitle: 'Canlı olaylar bekleniyor',
      emptyStreamDesc: 'Köprünün yanıtladığı mesajlar burada anında görünür.',
      phHistorySearch: 'Geçmişte ara: istem veya yanıttaki kelimeler...',
      historyNoMatch: 'Aramayla eşleşen mesaj yok.',
      testInitialOutput: 'Seçili motoru Vontari üzerinden geçmeden denemek için aşağıya bir istem yazın.',
      phTestPrompt: 'Bir istem yazın ve Enter\'a basın...',
      btnSend: 'Gönder',
      btnWait: 'Bekleyin...',
      answering: 'yanıtlanıyor...',
      responseReceived: 'Yanıt alındı (içerik yok).',
      modalTitle: 'AI Asistan Hesabını Bağla',
      modalSubtitle: 'AI Asistanınızın API Key ve API Secret bilgileriyle bağlanın.',
      notSignedIn: 'Giriş yapılmadı',
      notConnected: 'Bağlı Değil',
      connected: 'Bağlı',
      noKeyDefined: 'Tanımlı anahtar yok',
      btnLogout: 'Çıkış Yap',
      btnCustomServerUrl: '⚙️ Sunucu adresini özelleştir',
      btnVerifyConnect: 'Doğrula ve Bağlan',
      updateBadge: 'hazır',
      updateTitle: 'Yeni sürüm mevcut',
      updateConfirm: 'Vontari RO Rirado {ver} sürümüne güncellensin mi?',
      downloading: '⏳ İndiriliyor...',
      updateDone: 'Güncelleme kuruldu.',
      updateFailed: 'Güncelleme başarısız oldu.',
      updateError: 'Güncelleme hatası',
      serviceUninstallConfirm: 'Arka plandaki otomatik başlatma servisi kaldırılsın mı?',
      actionDone: 'İşlem tamamlandı.',
      serviceFailed: 'Servis işlemi başarısız oldu',
      newTopic: 'Yeni Konu',
      userFallback: 'Kullanıcı',
      processing: 'İşleniyor...',
      usageIn: 'giriş tokenı',
      usageOut: 'çıkış tokenı',
      usageToday: 'Bugün:',
      usageMonth: 'Bu ay:',
      usageNone: 'bildirilen kullanım yok',
      errEnterApiKeySecret: 'Lütfen API Key ve API Secret bilgilerini girin.',
      verifying: 'Doğrulanıyor...',
      verifyingServer: '⏳ Sunucuyla doğrulanıyor...',
      connectedSuccess: '✅ Bağlantı kuruldu ({user}). SignalR köprüsü ve MCP araçları aktif.',
      verifyFailed: 'Doğrulama başarısız oldu.',
      connError: 'Bağlantı hatası',
      logoutConfirm: 'Oturum kapatılsın ve kayıtlı kimlik bilgileri silinsin mi?',
      loggedOut: 'Oturum kapatıldı.',
      logoutFailed: 'Çıkış yapılamadı',
      serverUnreadable: 'Sunucu yanıtı okunamadı',
      waitingTitle: '⏳ Kullanım sınırı nedeniyle bekleyen mesajlar',
      waitingDesc: 'Motorun sınırı sıfırlandığında sırayla yanıtlanacaklar.'
    },
    en: {
      connectionSettings: 'Connection Settings',
      btnSignIn: '🔑 Sign In',
      signInShort: 'Sign In',
      connectedAccount: 'Connected Account',
      heroNeedAuthTitle: 'Account Connection Required',
      heroNeedAuthSub: 'Enter your Vontari API key or sign in to start the real-time bridge.',
      heroActiveTitle: 'Bridge Active & Listening',
      heroActiveSub: 'Vontari tasks and messages are streamed in real time to your selected AI engine.',
      heroPausedTitle: 'Bridge Paused',
      heroPausedSub: 'Incoming events are temporarily paused. Resume anytime.',
      btnPause: 'Pause',
      btnResume: 'Resume',
      autostartLabel: 'Autostart',
      autostartTitleInstalled: 'Autostart is on: Vontari RO Rirado starts in the background when you log in. Click to remove it.',
      autostartTitleNotInstalled: 'Start Vontari RO Rirado automatically in the background when you log in.',
      aiEngineTitle: 'AI Engine',
      modelAndLocalApi: 'Model & Local API',
      macosPermTitle: 'macOS permission required',
      macosPermDesc: 'The operating system blocks access to the workspace folder. Grant Full Disk Access to Vontari RO Rirado, then restart the service.',
      btnOpenPermSettings: 'Open Full Disk Access Settings',
      btnRevealBinary: 'Show Executable',
      btnRestartService: 'Restart Service',
      restartingService: '🔄 Restarting service, reconnecting...',
      restartedServiceOk: '✅ Service restarted and ready.',
      labelWorkspaceDir: 'Workspace folder',
      phWorkspaceDir: 'e.g. ~/projects/app',
      hintWorkspaceDir: 'AI engines start in this folder. You can also set a per-room folder in chat with /workspace <path>.',
      cardLocalApi: 'Local API',
      cardTerminal: 'Terminal',
      hintAgyCli: 'The Antigravity CLI (agy) answers messages on this computer.',
      hintClaude: 'The Claude Code CLI (claude) answers messages on this computer.',
      hintCodex: 'The OpenAI Codex CLI (codex) answers messages on this computer.',
      hintLocalApi: 'A local OpenAI-compatible server (Ollama / LM Studio) answers messages. Set its address in the settings below.',
      hintShell: 'Messages run as shell commands on this computer and their output is sent back as the answer.',
      noCliTitle: 'No AI CLI detected on your computer',
      noCliDesc: 'Install one with a single click so the bridge can answer with an AI engine:',
      installAgy: 'Install Antigravity',
      installClaude: 'Install Claude Code',
      installCodex: 'Install Codex',
      btnInstall: 'Install',
      btnCopy: 'Copy',
      copied: 'Copied',
      selectedCliMissing: '{name} is not installed on this computer. Install with one click or run the command below in your terminal:',
      installingCli: '⏳ Installing {name}... This may take 1-2 minutes.',
      installSuccessNextStep: 'Next step:',
      installFailedPrefix: 'Installation failed',
      badgeActive: 'Active Engine',
      badgeUnreachable: 'Unreachable',
      badgeNotInstalled: 'Not Installed',
      badgeRunning: 'Running',
      badgeInstalled: 'Installed',
      badgeStopped: 'Offline',
      labelDefaultModel: 'Default model',
      phDefaultModel: 'Empty: the engine\'s default',
      labelLocalApiUrl: 'Local API address',
      labelLocalApiKey: 'Local API key',
      phLocalApiKey: 'Empty: keep the stored key',
      labelAllowedUsers: 'Who may use the assistant',
      sessionsTitle: 'Room sessions: continue them in a terminal on this computer',
      sessionsEmpty: 'No stored sessions yet.',
      phAllowedUsers: 'User ids, comma-separated',
      hintAllowedUsers: 'Empty: everyone in the assistant\'s rooms.',
      openAccessWarning: '⚠️ Anyone in the assistant\'s rooms can run the AI tools on this computer.',
      btnSaveSettings: 'Save',
      saving: 'Saving...',
      savedDefault: 'Settings saved.',
      saveFailed: 'Could not save the settings.',
      errorPrefix: 'Error',
      tabLiveStream: 'Live Stream',
      tabQuickTest: 'Quick Test',
      btnClear: 'Clear',
      emptyStreamTitle: 'Waiting for live events',
      emptyStreamDesc: 'Messages the bridge answers show up here as they happen.',
      phHistorySearch: 'Search the history: words of a prompt or an answer...',
      historyNoMatch: 'No messages match the search.',
      testInitialOutput: 'Type a prompt below to try the selected engine without going through Vontari.',
      phTestPrompt: 'Type a prompt and press Enter...',
      btnSend: 'Send',
      btnWait: 'Wait...',
      answering: 'is being answered...',
      responseReceived: 'Response received (no content).',
      modalTitle: 'Connect AI Assistant Account',
      modalSubtitle: 'Connect with your AI Assistant\'s API Key and API Secret.',
      notSignedIn: 'Not signed in',
      notConnected: 'Disconnected',
      connected: 'Connected',
      noKeyDefined: 'No key configured',
      btnLogout: 'Sign Out',
      btnCustomServerUrl: '⚙️ Customize server URL',
      btnVerifyConnect: 'Verify & Connect',
      updateBadge: 'available',
      updateTitle: 'A new version is available',
      updateConfirm: 'Update Vontari RO Rirado to {ver}?',
      downloading: '⏳ Downloading...',
      updateDone: 'Update installed.',
      updateFailed: 'Update failed.',
      updateError: 'Update error',
      serviceUninstallConfirm: 'Remove the background autostart service?',
      actionDone: 'Done.',
      serviceFailed: 'Service action failed',
      newTopic: 'New Topic',
      userFallback: 'User',
      processing: 'Processing...',
      usageIn: 'tokens in',
      usageOut: 'tokens out',
      usageToday: 'Today:',
      usageMonth: 'This month:',
      usageNone: 'no usage reported',
      errEnterApiKeySecret: 'Please enter both the API Key and the API Secret.',
      verifying: 'Verifying...',
      verifyingServer: '⏳ Verifying with the server...',
      connectedSuccess: '✅ Connected ({user}). SignalR bridge and MCP tools are active.',
      verifyFailed: 'Verification failed.',
      connError: 'Connection error',
      logoutConfirm: 'Sign out and delete the stored credentials?',
      loggedOut: 'Signed out.',
      logoutFailed: 'Sign-out failed',
      serverUnreadable: 'The server\'s reply could not be read',
      waitingTitle: '⏳ Messages waiting for a usage limit',
      waitingDesc: 'They are answered in order when the engine\'s limit resets.'
    }
  };

  const state = {
    lang: 'tr',
    activeEngine: 'antigravity',
    running: true,
    authenticated: false,
    userName: '',
    autostartInstalled: false,
    providers: { antigravity: false, 'claude-code': false, codex: false, 'local-api': false, shell: true },
    guides: {},
    permissions: null,
    statusLoaded: false,
    installing: false,
    pendingUpdate: null, // { version, changelog }
    updateBusy: false,
    eventCount: 0,
    historyQuery: '', // the search shown in the feed; live events wait while one is
    testShowsInitial: true
  };

  const $ = (id) => document.getElementById(id);
  const show = (el, on) => el.classList.toggle('hidden', !on);

  // ---- texts -------------------------------------------------------------
  function t(key, vars) {
    const table = I18N[state.lang] || I18N.tr;
    let s = Object.prototype.hasOwnProperty.call(table, key) ? table[key]
      : (Object.prototype.hasOwnProperty.call(I18N.tr, key) ? I18N.tr[key] : key);
    if (vars) {
      for (const name of ['name', 'ver', 'user']) {
        if (Object.prototype.hasOwnProperty.call(vars, name)) {
          const value = String(vars[name]);
          s = s.replace('{' + name + '}', () => value);
        }
      }
    }
    return s;
  }

  function validLang(v) { return v === 'tr' || v === 'en'; }

  function storeLang(lang) {
    try { localStorage.setItem(LANG_KEY, lang); } catch (e) { /* storage may be off */ }
  }

  function initialLang() {
    let stored = null;
    try { stored = localStorage.getItem(LANG_KEY); } catch (e) { /* storage may be off */ }
    if (validLang(stored)) return stored;
    const nav = String(navigator.language || '').toLowerCase();
    return nav.startsWith('tr') ? 'tr' : 'en';
  }

  function applyTexts() {
    document.documentElement.lang = state.lang;
    for (const el of document.querySelectorAll('[data-i18n]')) el.textContent = t(el.dataset.i18n);
    for (const el of document.querySelectorAll('[data-i18n-ph]')) el.placeholder = t(el.dataset.i18nPh);
    for (const el of document.querySelectorAll('[data-i18n-title]')) el.title = t(el.dataset.i18nTitle);
    $('langTr').classList.toggle('on', state.lang === 'tr');
    $('langEn').classList.toggle('on', state.lang === 'en');
    if (state.testShowsInitial) $('testOutput').textContent = t('testInitialOutput');
    renderAll();
    renderUsage();
  }

  function setLang(lang) {
    if (!validLang(lang)) return;
    state.lang = lang;
    storeLang(lang);
    applyTexts();
  }

  // ---- requests ----------------------------------------------------------
  class Unauthorized extends Error {}

  // The dashboard token arrives in the address's fragment (never sent to a server) and is
  // kept in this origin's storage, which is per port: a cookie would go to every local port.
  const TOKEN_KEY = 'vontari_dashboard_token';
  let token = '';
  function takeToken() {
    const m = /^#token=([0-9a-f]{64})$/.exec(location.hash);
    if (m) {
      token = m[1];
      try { localStorage.setItem(TOKEN_KEY, token); } catch (e) { /* storage may be off */ }
      history.replaceState(null, '', location.pathname + location.search);
      return;
    }
    try { token = localStorage.getItem(TOKEN_KEY) || ''; } catch (e) { token = ''; }
  }
  const authHeaders = () => (token ? { Authorization: 'Bearer ' + token } : {});

  // Every call goes through here: the reply is read as text and must be JSON; anything else
  // becomes an error carrying the reply itself.
  async function api(path, body) {
    const init = { method: 'GET', credentials: 'omit', cache: 'no-store', headers: authHeaders() };
    if (body !== undefined) {
      init.method = 'POST';
      if (body !== null) {
        init.headers['Content-Type'] = 'application/json';
        init.body = JSON.stringify(body);
      }
    }
    const res = await fetch(path, init);
    const text = await res.text();
    if (res.status === 401) {
      showGate();
      throw new Unauthorized(text || 'HTTP 401');
    }
    try {
      return JSON.parse(text);
    } catch (e) {
      throw new Error(text !== '' ? text : t('serverUnreadable') + ' (HTTP ' + res.status + ')');
    }
  }
  const post = (path, body) => api(path, body === undefined ? null : body);
  const errText = (e) => (e && e.message) ? e.message : String(e);

  function showGate() {
    show($('gate'), true);
    closeEvents();
  }

  // ---- toasts ------------------------------------------------------------
  let toastTimer = null;
  function toast(text, isError) {
    const el = $('toast');
    el.textContent = text;
    el.classList.toggle('error', !!isError);
    show(el, true);
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => show(el, false), 5000);
  }

  // ---- rendering -----------------------------------------------------------
  const available = (engine) => state.providers[engine] !== false;

  function renderHeader() {
    const dot = $('pillDot');
    dot.className = 'dot ' + (state.authenticated ? (state.running ? 'green' : 'grey') : 'amber');
    $('pillText').textContent = state.authenticated
      ? (state.userName || t('connectedAccount')) : t('signInShort');
  }

  // The hero's three looks: waiting for an account, bridge running, bridge paused.
  const HERO_LOOKS = {
    needAuth: { title: 'heroNeedAuthTitle', sub: 'heroNeedAuthSub', dot: 'amber', look: ['need-auth', 'wave-paused'] },
    active: { title: 'heroActiveTitle', sub: 'heroActiveSub', dot: 'green pulse', look: [],
      toggleIcon: '⏸ ', toggleKey: 'btnPause', toggleClass: 'btn' },
    paused: { title: 'heroPausedTitle', sub: 'heroPausedSub', dot: 'grey', look: ['paused', 'wave-paused', 'rings-hidden'],
      toggleIcon: '▶ ', toggleKey: 'btnResume', toggleClass: 'btn highlight' }
  };

  function renderHero() {
    const h = HERO_LOOKS[!state.authenticated ? 'needAuth' : (state.running ? 'active' : 'paused')];
    const hero = $('hero');
    const toggle = $('btnToggle');
    hero.classList.remove('need-auth', 'paused', 'wave-paused', 'rings-hidden');
    hero.classList.add(...h.look);
    $('heroTitle').textContent = t(h.title);
    $('heroSub').textContent = t(h.sub);
    $('heroDot').className = 'dot ' + h.dot;
    show($('btnSignIn'), !h.toggleKey);
    show(toggle, !!h.toggleKey);
    if (h.toggleKey) {
      toggle.textContent = h.toggleIcon + t(h.toggleKey);
      toggle.className = h.toggleClass;
    }
  }

  function renderAutostart() {
    const b = $('btnAutostart');
    b.textContent = (state.autostartInstalled ? '✅ ' : '🚀 ') + t('autostartLabel');
    b.title = t(state.autostartInstalled ? 'autostartTitleInstalled' : 'autostartTitleNotInstalled');
    b.classList.toggle('highlight', false);
  }

  function renderPermissions() {
    const p = state.permissions;
    const on = !!(p && p.is_macos_tcc_issue === true);
    show($('permBanner'), on);
    if (!on) return;
    const blocked = Array.isArray(p.blocked_paths) ? p.blocked_paths.map(String) : [];
    $('permDetails').textContent =
      'Blocked: ' + blocked.join(', ') + '\nBinary: ' + String(p.executable_path == null ? '' : p.executable_path);
  }

  function renderEngines() {
    for (const card of document.querySelectorAll('.engine')) {
      const e = card.dataset.engine;
      const ok = available(e);
      const selected = e === state.activeEngine;
      const badge = card.querySelector('.badge');
      let key;
      let kind;
      if (selected) {
        key = ok ? 'badgeActive' : (e === 'local-api' ? 'badgeUnreachable' : 'badgeNotInstalled');
        kind = ok ? 'active' : 'bad';
      } else if (ok) {
        key = e === 'local-api' ? 'badgeRunning' : 'badgeInstalled';
        kind = 'ok';
      } else {
        key = e === 'local-api' ? 'badgeStopped' : 'badgeNotInstalled';
        kind = 'off';
      }
      badge.textContent = t(key);
      badge.className = 'badge ' + kind;
      card.classList.toggle('selected', selected);
      card.classList.toggle('dim', !selected && !ok);
      card.setAttribute('aria-pressed', selected ? 'true' : 'false');
    }
    const hint = HINT_KEYS[state.activeEngine];
    $('engineHint').textContent = hint ? t(hint) : '';
  }

  function guideFor(engine) {
    const g = state.guides && Object.prototype.hasOwnProperty.call(state.guides, engine) ? state.guides[engine] : null;
    return g && typeof g === 'object' ? g : null;
  }

  function renderInstallBanners() {
    if (!state.statusLoaded) {
      show($('noCliBanner'), false);
      show($('installBar'), false);
      return;
    }
    show($('noCliBanner'), !CLI_ENGINES.some(available));
    const g = guideFor(state.activeEngine);
    const barOn = !!g && !available(state.activeEngine);
    show($('installBar'), barOn);
    if (barOn) {
      $('installBarTitle').textContent = t('selectedCliMissing', { name: textOf(g.display_name) || state.activeEngine });
      $('installBarCmd').textContent = textOf(g.command);
    }
    for (const b of document.querySelectorAll('.install-btn')) b.disabled = state.installing;
  }

  function renderUpdateBadge() {
    const b = $('updateBadge');
    const u = state.pendingUpdate;
    show(b, !!u);
    if (!u) return;
    if (state.updateBusy) {
      b.textContent = t('downloading');
    } else {
      b.textContent = '✨ v' + u.version + ' ' + t('updateBadge');
    }
    b.title = u.changelog || t('updateTitle');
    b.disabled = state.updateBusy;
  }

  function renderAll() {
    renderHeader();
    renderHero();
    renderAutostart();
    renderPermissions();
    renderEngines();
    renderInstallBanners();
    renderUpdateBadge();
  }

  const textOf = (v) => (v === undefined || v === null) ? '' : String(v);

  // ---- status --------------------------------------------------------------
  function fillInput(el, value) {
    if (document.activeElement !== el) el.value = value;
  }

  function applyStatus(s) {
    if (!s || typeof s !== 'object') return;
    state.authenticated = s.is_authenticated === true;
    state.running = typeof s.is_running === 'boolean' ? s.is_running : true;
    state.userName = textOf(s.user_name);
    if (typeof s.version === 'string' && s.version) $('versionTag').textContent = 'v' + s.version;
    if (s.providers_available && typeof s.providers_available === 'object') state.providers = s.providers_available;
    if (s.install_guides && typeof s.install_guides === 'object') state.guides = s.install_guides;
    if (typeof s.default_provider === 'string' && s.default_provider) state.activeEngine = s.default_provider;
    state.autostartInstalled = s.service_installed === true;
    state.permissions = s.permissions && typeof s.permissions === 'object' ? s.permissions : null;
    fillInput($('inModel'), textOf(s.default_model));
    fillInput($('inWorkspace'), textOf(s.workspace_dir));
    fillInput($('inLocalUrl'), textOf(s.local_api_url) || DEFAULT_LOCAL_API_URL);
    const allowed = Array.isArray(s.allowed_user_ids) ? s.allowed_user_ids.filter((id) => typeof id === 'string') : [];
    fillInput($('inAllowedUsers'), allowed.join(', '));
    show($('openAccessLine'), allowed.length === 0);
    state.statusLoaded = true;
    document.getElementById('app').dataset.status = 'loaded';
    if (validLang(s.language) && s.language !== state.lang) {
      setLang(s.language); // re-renders everything
    } else {
      if (validLang(s.language)) storeLang(s.language);
      renderAll();
    }
  }

  async function loadStatus() {
    try {
      applyStatus(await api('/api/status'));
    } catch (e) {
      console.error('status load failed:', errText(e));
    }
  }

  // ---- messages held back by an engine's usage limit ------------------------
  function waitingTime(ms) {
    const at = new Date(ms);
    const pad = (n) => String(n).padStart(2, '0');
    const hhmm = pad(at.getHours()) + ':' + pad(at.getMinutes());
    const today = new Date();
    if (at.toDateString() === today.toDateString()) return hhmm;
    return at.getFullYear() + '-' + pad(at.getMonth() + 1) + '-' + pad(at.getDate()) + ' ' + hhmm;
  }

  async function loadWaiting() {
    let r;
    try {
      r = await api('/api/waiting');
    } catch (e) {
      return;
    }
    const items = (r && Array.isArray(r.waiting)) ? r.waiting : [];
    const list = $('waitingList');
    list.replaceChildren();
    for (const w of items) {
      const li = document.createElement('li');
      li.textContent = (textOf(w.room_title) || textOf(w.room_id)) + ' · ' + textOf(w.engine) +
        ' · ' + waitingTime(Number(w.retry_at_ms));
      list.appendChild(li);
    }
    $('waitingCard').classList.toggle('hidden', items.length === 0);
  }

  // ---- language switch -----------------------------------------------------
  function switchLang(lang) {
    setLang(lang);
    post('/api/language', { language: lang }).then((r) => {
      if (!r || r.success !== true) console.warn('language not saved:', r && r.error);
    }).catch((e) => console.error('language request failed:', errText(e)));
  }

  // ---- engines and install ---------------------------------------------------
  function selectEngine(engine) {
    state.activeEngine = engine;
    renderEngines();
    renderInstallBanners();
    post('/api/provider', { provider: engine }).catch((e) => console.error('provider request failed:', errText(e)));
  }

  async function install(engine) {
    if (state.installing) return;
    state.installing = true;
    renderInstallBanners();
    const g = guideFor(engine);
    const name = (g && textOf(g.display_name)) || engine;
    const box = $('installFeedback');
    show(box, true);
    box.textContent = t('installingCli', { name });
    try {
      const r = await post('/api/providers/install', { provider: engine });
      if (r && r.success === true && r.installed === true) {
        let s = '✅ ' + (textOf(r.message) || name);
        if (r.login_hint) s += '\n👉 ' + t('installSuccessNextStep') + ' ' + textOf(r.login_hint);
        box.textContent = s;
      } else {
        let s = '⚠️ ' + ((r && textOf(r.message)) || t('installFailedPrefix'));
        if (r && r.command) s += '\n$ ' + textOf(r.command);
        if (r && r.output) s += '\n\n' + textOf(r.output);
        box.textContent = s;
      }
      state.installing = false;
      await loadStatus();
    } catch (e) {
      box.textContent = '❌ ' + t('installFailedPrefix') + ' ' + errText(e);
    } finally {
      state.installing = false;
      renderInstallBanners();
    }
  }

  function copyCommand() {
    return copyText($('installBarCmd').textContent);
  }

  // One line per room: its id, the engine and the command with a copy button.
  async function loadSessions() {
    let rooms = [];
    try {
      const r = await api('/api/sessions');
      if (r && Array.isArray(r.rooms)) rooms = r.rooms;
    } catch (e) {
      console.warn('sessions not loaded:', errText(e));
    }
    const list = $('sessionList');
    list.replaceChildren();
    for (const room of rooms) {
      const row = document.createElement('div');
      row.className = 'cmd session';
      const label = document.createElement('span');
      label.className = 'small muted';
      label.textContent = textOf(room.room) + ' · ' + textOf(room.engine);
      const code = document.createElement('code');
      code.textContent = textOf(room.command);
      const btn = document.createElement('button');
      btn.type = 'button';
      btn.className = 'btn sm';
      btn.textContent = t('btnCopy');
      btn.addEventListener('click', () => copyText(code.textContent));
      row.append(label, code, btn);
      list.appendChild(row);
    }
    show($('sessionsEmpty'), rooms.length === 0);
  }

  async function copyText(cmd) {
    try {
      if (navigator.clipboard && navigator.clipboard.writeText) {
        await navigator.clipboard.writeText(cmd);
      } else {
        throw new Error('no clipboard');
      }
    } catch (e) {
      // Older or locked-down browsers: select the text and use the legacy copy command.
      const area = document.createElement('textarea');
      area.value = cmd;
      area.setAttribute('readonly', '');
      area.style.position = 'fixed';
      area.style.opacity = '0';
      document.body.appendChild(area);
      area.select();
      try { document.execCommand('copy'); } catch (e2) { /* nothing more to try */ }
      area.remove();
    }
    toast('📋 ' + t('copied') + ': ' + cmd);
  }

  // ---- settings ----------------------------------------------------------------
  async function saveSettings() {
    const btn = $('btnSave');
    const line = $('saveLine');
    btn.disabled = true;
    line.className = 'small muted';
    line.textContent = t('saving');
    try {
      const r = await post('/api/settings', {
        default_model: $('inModel').value.trim(),
        workspace_dir: $('inWorkspace').value.trim(),
        local_api_url: $('inLocalUrl').value.trim(),
        local_api_key: $('inLocalKey').value.trim(),
        allowed_user_ids: $('inAllowedUsers').value.trim()
      });
      if (r && r.success === true) {
        line.className = 'small line-ok';
        line.textContent = '✅ ' + (textOf(r.message) || t('savedDefault'));
        $('inLocalKey').value = '';
        await loadStatus();
      } else {
        line.className = 'small line-err';
        line.textContent = '❌ ' + ((r && textOf(r.error)) || t('saveFailed'));
      }
    } catch (e) {
      line.className = 'small line-err';
      line.textContent = '❌ ' + t('errorPrefix') + ': ' + errText(e);
    } finally {
      btn.disabled = false;
    }
  }

  // ---- bridge and service ----------------------------------------------------------
  function toggleBridge() {
    state.running = !state.running;
    renderHero();
    renderHeader();
    post('/api/bridge/toggle', { running: state.running })
      .catch((e) => console.error('toggle request failed:', errText(e)));
  }

  async function toggleAutostart() {
    const b = $('btnAutostart');
    const uninstall = state.autostartInstalled;
    if (uninstall && !window.confirm(t('serviceUninstallConfirm'))) return;
    b.disabled = true;
    try {
      const r = await post(uninstall ? '/api/service/uninstall' : '/api/service/install');
      if (r && typeof r.installed === 'boolean') state.autostartInstalled = r.installed;
      renderAutostart();
      if (r && r.success === true) toast(textOf(r.message) || t('actionDone'));
      else toast((r && textOf(r.error)) || t('serviceFailed'), true);
    } catch (e) {
      toast(t('serviceFailed') + ': ' + errText(e), true);
    } finally {
      b.disabled = false;
    }
  }

  let reconnecting = false;
  function reconnectWait() {
    if (reconnecting) return;
    reconnecting = true;
    let polls = 0;
    const poll = async () => {
      polls += 1;
      let status;
      try {
        status = await api('/api/status');
      } catch (e) {
        if (polls < 20) setTimeout(poll, 1000);
        else reconnecting = false;
        return;
      }
      reconnecting = false;
      applyStatus(status);
      openEvents();
      toast(t('restartedServiceOk'));
    };
    setTimeout(poll, 1800);
  }

  async function restartService() {
    const b = $('btnRestart');
    b.disabled = true;
    setTimeout(() => { b.disabled = false; }, 3500);
    toast(t('restartingService'));
    try {
      const r = await post('/api/service/restart');
      if (r && r.success === true) reconnectWait();
      else toast((r && textOf(r.error)) || t('serviceFailed'), true);
    } catch (e) {
      if (e instanceof Unauthorized) return;
      // The old process may end before its reply is read.
      reconnectWait();
    }
  }

  async function permissionAction(path) {
    try {
      const r = await post(path);
      const ok = !!(r && r.success === true);
      // A failure tells its error (reveal-binary puts it in `error`), never "Done.".
      if (ok) toast(textOf(r.message) || t('actionDone'));
      else toast((r && (textOf(r.error) || textOf(r.message))) || t('errorPrefix'), true);
    } catch (e) {
      toast(t('errorPrefix') + ': ' + errText(e), true);
    }
  }

  // ---- update ----------------------------------------------------------------------
  async function checkUpdate() {
    try {
      const r = await api('/api/update/check');
      if (r && r.update_available === true && r.latest_version) {
        state.pendingUpdate = { version: textOf(r.latest_version), changelog: textOf(r.changelog) };
        renderUpdateBadge();
      }
    } catch (e) {
      console.info('update check failed:', errText(e));
    }
  }

  async function applyUpdate() {
    const u = state.pendingUpdate;
    if (!u || state.updateBusy) return;
    if (!window.confirm(t('updateConfirm', { ver: 'v' + u.version }))) return;
    state.updateBusy = true;
    renderUpdateBadge();
    try {
      const r = await post('/api/update/apply');
      state.updateBusy = false;
      if (r && r.success === true) {
        toast(textOf(r.message) || t('updateDone'));
        state.pendingUpdate = null;
        renderUpdateBadge();
        if (r.restarting === true) reconnectWait();
      } else {
        toast((r && textOf(r.error)) || t('updateFailed'), true);
        renderUpdateBadge();
      }
    } catch (e) {
      state.updateBusy = false;
      toast(t('updateError') + ': ' + errText(e), true);
      renderUpdateBadge();
    }
  }

  // ---- live feed -------------------------------------------------------------------
  let events = null;

  // A streaming fetch rather than EventSource, which cannot send the Authorization header.
  function openEvents() {
    closeEvents();
    if (!window.ReadableStream || !window.TextDecoder) return;
    const controller = new AbortController();
    events = { controller, retry: null };
    const own = events;
    const again = () => {
      if (events === own) own.retry = setTimeout(openEvents, 3000);
    };
    fetch('/api/events', {
      credentials: 'omit', cache: 'no-store', headers: authHeaders(), signal: controller.signal
    }).then(async (res) => {
      if (res.status === 401) { showGate(); return; }
      if (res.status === 204) return; // the server asks not to reconnect
      if (!res.ok || !res.body) { again(); return; }
      const reader = res.body.getReader();
      const decoder = new TextDecoder();
      let buffer = '';
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        buffer += decoder.decode(value, { stream: true }).replace(/\r\n?/g, '\n');
        let cut;
        while ((cut = buffer.indexOf('\n\n')) >= 0) {
          const block = buffer.slice(0, cut);
          buffer = buffer.slice(cut + 2);
          const data = block.split('\n').filter((l) => l.startsWith('data:'))
            .map((l) => l.slice(l.startsWith('data: ') ? 6 : 5)).join('\n');
          if (data === '') continue;
          let p;
          try { p = JSON.parse(data); } catch (e) { console.warn('unreadable event'); continue; }
          if (p && typeof p === 'object') addEvent(p);
        }
      }
      again();
    }).catch(() => { if (!controller.signal.aborted) again(); });
  }

  function closeEvents() {
    if (events) {
      clearTimeout(events.retry);
      events.controller.abort();
      events = null;
    }
  }

  function el(tag, cls, text) {
    const n = document.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  // The journal keys of the cards shown, so a message in both the history and the live
  // stream gets one card.
  const feedKeys = new Set();

  function durationText(ms) {
    if (typeof ms !== 'number' || !(ms >= 0)) return '';
    return ms < 1000 ? ms + ' ms' : (ms / 1000).toFixed(1) + ' s';
  }

  // One card: a live event or a history item (which also has `accepted_at` and `usage`).
  function eventCard(p, when) {
    const card = el('article', 'event');
    const head = el('div', 'head');
    head.append(el('span', 'room', textOf(p.room_title) || t('newTopic')));
    const today = when.toDateString() === new Date().toDateString();
    head.append(el('time', '', today ? when.toLocaleTimeString() : when.toLocaleString()));
    const prompt = el('div', 'prompt');
    prompt.append(el('b', '', (textOf(p.sender_name) || t('userFallback')) + ':'));
    prompt.append(document.createTextNode(' ' + textOf(p.prompt)));
    card.append(head, prompt, el('pre', '', textOf(p.response) || t('processing')));
    const meta = [textOf(p.engine), durationText(p.duration_ms)].filter((x) => x !== '');
    if (meta.length) card.append(el('div', 'meta', meta.join(' · ')));
    const used = usageText(p.usage);
    if (used) card.append(el('div', 'usage', used));
    if (p.key) {
      card.dataset.key = String(p.key);
      feedKeys.add(String(p.key));
    }
    return card;
  }

  function countCards() {
    const list = $('stream');
    const cards = list.querySelectorAll('.event');
    for (let i = MAX_CARDS; i < cards.length; i++) {
      if (cards[i].dataset.key) feedKeys.delete(cards[i].dataset.key);
      cards[i].remove();
    }
    show($('emptyState'), cards.length === 0 && state.historyQuery === '');
    show($('noMatch'), cards.length === 0 && state.historyQuery !== '');
  }

  function addEvent(p) {
    if (state.historyQuery !== '') return;
    if (p.key && feedKeys.has(String(p.key))) return;
    const list = $('stream');
    list.insertBefore(eventCard(p, new Date()), $('noMatch').nextSibling);
    countCards();
    state.eventCount += 1;
    $('eventCount').textContent = String(state.eventCount);
    if (usageText(p.usage)) refreshUsage();
  }

  // ---- usage -------------------------------------------------------------
  // What an engine reported an answer (or a period's answers) used, only the figures it gave;
  // '' when it gave none.
  function usageText(u) {
    if (!u || typeof u !== 'object') return '';
    const num = (v) => (typeof v === 'number' && isFinite(v) && v >= 0 ? v : null);
    const count = (v) => v.toLocaleString(state.lang === 'tr' ? 'tr-TR' : 'en-US');
    const input = num(u.input_tokens), output = num(u.output_tokens), cost = num(u.cost_usd);
    const parts = [];
    if (input !== null) parts.push(count(input) + ' ' + t('usageIn'));
    if (output !== null) parts.push(count(output) + ' ' + t('usageOut'));
    if (cost !== null) parts.push('$' + cost.toFixed(cost < 1 ? 4 : 2));
    return parts.join(' · ');
  }

  let usageReport = null;
  async function refreshUsage() {
    try {
      const r = await api('/api/usage');
      usageReport = r && r.success ? r : null;
    } catch (e) {
      return;
    }
    renderUsage();
  }

  function renderUsage() {
    show($('usageTotals'), !!usageReport);
    if (!usageReport) return;
    const text = (p) => (p && p.answers > 0 && usageText(p)) || t('usageNone');
    $('usageDay').textContent = text(usageReport.day);
    $('usageMonth').textContent = text(usageReport.month);
  }

  function clearEvents() {
    for (const c of $('stream').querySelectorAll('.event')) c.remove();
    feedKeys.clear();
    state.eventCount = 0;
    $('eventCount').textContent = '0';
    countCards();
  }

  // The latest messages of the journal (or those matching `q`) below the cards already
  // shown: live events that arrived meanwhile stay on top, and none is shown twice.
  async function loadHistory(q) {
    state.historyQuery = q;
    let r;
    try {
      r = await api('/api/history?limit=50' + (q ? '&q=' + encodeURIComponent(q) : ''));
    } catch (e) {
      return;
    }
    if (state.historyQuery !== q) return; // a newer search overtook this one
    if (!r || r.success !== true || !Array.isArray(r.items)) return;
    const list = $('stream');
    for (const item of r.items) {
      if (!item || typeof item !== 'object') continue;
      if (item.key && feedKeys.has(String(item.key))) continue;
      const when = new Date(textOf(item.accepted_at));
      list.append(eventCard(item, isNaN(when.getTime()) ? new Date() : when));
      state.eventCount += 1;
    }
    $('eventCount').textContent = String(state.eventCount);
    countCards();
  }

  let searchTimer = null;
  function searchHistory() {
    clearTimeout(searchTimer);
    const q = $('historySearch').value.trim();
    if (q === state.historyQuery) return;
    clearEvents();
    state.historyQuery = q;
    countCards();
    loadHistory(q);
  }

  function selectTab(which) {
    const stream = which === 'stream';
    $('tabStream').classList.toggle('on', stream);
    $('tabTest').classList.toggle('on', !stream);
    $('tabStream').setAttribute('aria-selected', String(stream));
    $('tabTest').setAttribute('aria-selected', String(!stream));
    show($('paneStream'), stream);
    show($('paneTest'), !stream);
    show($('btnClear'), stream);
    if (!stream) $('testPrompt').focus();
  }

  // ---- quick test ------------------------------------------------------------------
  let testing = false;
  async function sendTest() {
    const input = $('testPrompt');
    const prompt = input.value.trim();
    if (!prompt || testing) return;
    testing = true;
    const btn = $('btnSend');
    const out = $('testOutput');
    btn.disabled = true;
    btn.textContent = t('btnWait');
    state.testShowsInitial = false;
    out.classList.remove('err');
    out.textContent = '⏳ "' + prompt + '" ' + t('answering');
    try {
      const r = await post('/api/test', { prompt, provider: state.activeEngine });
      out.textContent = (r && textOf(r.content)) || t('responseReceived');
      out.classList.toggle('err', !(r && r.success === true));
    } catch (e) {
      out.textContent = '❌ ' + t('errorPrefix') + ': ' + errText(e);
      out.classList.add('err');
    } finally {
      testing = false;
      btn.disabled = false;
      btn.textContent = t('btnSend');
    }
  }

  // ---- account dialog ---------------------------------------------------------------
  function modalMsg(text, kind) {
    const m = $('modalMsg');
    m.textContent = text;
    m.className = 'msg' + (kind ? ' ' + kind : '');
    show(m, true);
  }

  async function loadCredentials() {
    try {
      const c = await api('/api/credentials');
      const authed = c && c.is_authenticated === true;
      $('credName').textContent = authed ? (textOf(c.user_name) || t('connectedAccount')) : t('notSignedIn');
      $('credKey').textContent = c && c.api_key_masked ? 'Key: ' + textOf(c.api_key_masked) : t('noKeyDefined');
      const badge = $('credBadge');
      badge.textContent = t(authed ? 'connected' : 'notConnected');
      badge.className = 'badge ' + (authed ? 'ok' : 'off');
      show($('btnLogout'), authed);
      if (c && typeof c.api_url === 'string' && c.api_url !== '') $('inApiUrl').value = c.api_url;
    } catch (e) {
      console.error('credentials load failed:', errText(e));
    }
  }

  function openModal() {
    show($('modal'), true);
    // A message from an earlier try must not stand for this one.
    const m = $('modalMsg');
    m.textContent = '';
    show(m, false);
    loadCredentials();
    // Focused now, not from a timer: a late focus would move the caret while the user types.
    $('inApiKey').focus();
  }

  function closeModal() { show($('modal'), false); }

  async function verifyAndConnect() {
    // Enter while a check runs must not send a second one.
    if ($('btnVerify').disabled) return;
    const key = $('inApiKey').value.trim();
    const secret = $('inApiSecret').value.trim();
    const url = $('inApiUrl').value.trim();
    if (!key || !secret) {
      modalMsg(t('errEnterApiKeySecret'), 'error');
      return;
    }
    const btn = $('btnVerify');
    btn.disabled = true;
    btn.textContent = t('verifying');
    modalMsg(t('verifyingServer'));
    try {
      const r = await post('/api/credentials', { api_url: url || DEFAULT_API_URL, api_key: key, api_secret: secret });
      if (r && r.success === true) {
        let s = t('connectedSuccess', { user: textOf(r.user_name) });
        if (Array.isArray(r.mcp_synced) && r.mcp_synced.length > 0) s += '\n🔌 MCP: ' + r.mcp_synced.map(String).join(', ');
        modalMsg(s, 'ok');
        $('inApiKey').value = '';
        $('inApiSecret').value = '';
        await Promise.all([loadCredentials(), loadStatus()]);
      } else {
        modalMsg('❌ ' + ((r && textOf(r.error)) || t('verifyFailed')), 'error');
      }
    } catch (e) {
      modalMsg('❌ ' + t('connError') + ': ' + errText(e), 'error');
    } finally {
      btn.disabled = false;
      btn.textContent = t('btnVerifyConnect');
    }
  }

  async function signOut() {
    if (!window.confirm(t('logoutConfirm'))) return;
    try {
      const r = await post('/api/credentials/logout');
      modalMsg((r && textOf(r.message)) || t('loggedOut'), r && r.success === false ? 'error' : 'ok');
      await Promise.all([loadCredentials(), loadStatus()]);
    } catch (e) {
      modalMsg(t('logoutFailed') + ': ' + errText(e), 'error');
    }
  }

  // ---- wiring ------------------------------------------------------------------------
  function wire() {
    $('langTr').addEventListener('click', () => switchLang('tr'));
    $('langEn').addEventListener('click', () => switchLang('en'));
    $('accountPill').addEventListener('click', openModal);
    $('btnSignIn').addEventListener('click', openModal);
    $('btnToggle').addEventListener('click', toggleBridge);
    $('btnAutostart').addEventListener('click', toggleAutostart);
    $('btnOpenPerm').addEventListener('click', () => permissionAction('/api/system/open-permissions'));
    $('btnReveal').addEventListener('click', () => permissionAction('/api/system/reveal-binary'));
    $('btnRestart').addEventListener('click', restartService);
    $('updateBadge').addEventListener('click', applyUpdate);
    $('btnSettingsToggle').addEventListener('click', () => {
      const panel = $('settingsPanel');
      const open = panel.classList.contains('hidden');
      show(panel, open);
      $('btnSettingsToggle').setAttribute('aria-expanded', String(open));
      if (open) loadSessions();
    });
    for (const card of document.querySelectorAll('.engine')) {
      card.addEventListener('click', () => selectEngine(card.dataset.engine));
    }
    for (const b of document.querySelectorAll('[data-install]')) {
      b.addEventListener('click', () => install(b.dataset.install));
    }
    $('btnInstallSelected').addEventListener('click', () => install(state.activeEngine));
    $('btnCopy').addEventListener('click', copyCommand);
    $('btnSave').addEventListener('click', saveSettings);
    $('tabStream').addEventListener('click', () => selectTab('stream'));
    $('tabTest').addEventListener('click', () => selectTab('test'));
    $('btnClear').addEventListener('click', clearEvents);
    $('historySearch').addEventListener('input', () => {
      clearTimeout(searchTimer);
      searchTimer = setTimeout(searchHistory, 300);
    });
    $('historySearch').addEventListener('keydown', (e) => { if (e.key === 'Enter') searchHistory(); });
    $('btnSend').addEventListener('click', sendTest);
    $('testPrompt').addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); sendTest(); }
    });
    $('modalClose').addEventListener('click', closeModal);
    $('modal').addEventListener('mousedown', (e) => { if (e.target === $('modal')) closeModal(); });
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && !$('modal').classList.contains('hidden')) closeModal();
    });
    $('btnEye').addEventListener('click', () => {
      const s = $('inApiSecret');
      s.type = s.type === 'password' ? 'text' : 'password';
    });
    for (const id of ['inApiKey', 'inApiSecret']) {
      $(id).addEventListener('keydown', (e) => {
        if (e.key === 'Enter' && !e.isComposing) { e.preventDefault(); verifyAndConnect(); }
      });
    }
    $('btnCustomUrl').addEventListener('click', () => {
      const u = $('inApiUrl');
      show(u, u.classList.contains('hidden'));
    });
    $('btnVerify').addEventListener('click', verifyAndConnect);
    $('btnLogout').addEventListener('click', signOut);
    window.addEventListener('pagehide', closeEvents);
  }

  takeToken();
  state.lang = initialLang();
  wire();
  applyTexts();
  loadStatus();
  loadWaiting();
  setInterval(loadWaiting, 15000);
  openEvents();
  loadHistory('');
  checkUpdate();
  refreshUsage();
  // Today's total starts again at midnight.
  setInterval(refreshUsage, 10 * 60 * 1000);
})();

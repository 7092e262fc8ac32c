<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>MainWindowPY</name>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Показать логи</source>
        <translation>Show logs</translation>
    </message>
    <message>
        <source>Сохранять логи</source>
        <translation>Save logs</translation>
    </message>
    <message>
        <source>Выбрать язык</source>
        <translation>Select language</translation>
    </message>
    <message>
        <source>Настройки сервера</source>
        <translation>Server settings</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>COM-порт</source>
        <translation>COM port</translation>
    </message>
    <message>
        <source>Сетевой интерфейс</source>
        <translation>Network interface</translation>
    </message>
    <message>
        <source>реальный адаптер</source>
        <translation>real adapter</translation>
    </message>
    <message>
        <source>Старт</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Сервер</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>IP адрес</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Открыть веб-страницу</source>
        <translation>Open web page</translation>
    </message>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Не получилось запустить сервер. Проверьте, что порт {} для сетевого адреса {} не используется.</source>
        <translation>Could not start the server. Check that port {} for network address {} is not in use.</translation>
    </message>
    <message>
        <source>Не получилось запустить revealer-сервер. Проверьте, что порт {} для сетевого адреса {} не используется.</source>
        <translation>Could not start the revealer server. Check that port {} for network address {} is not in use.</translation>
    </message>
    <message>
        <source>Не получилось запустить веб-сервер. Проверьте, что порт {} для сетевого адреса {} не используется, либо укажите другой порт с помощью флага -p или в меню Настройки -&gt; Настройки сервера.</source>
        <translation>Could not start the web server. Check that port {} for network address {} is not in use, or choose another port with the -p flag or in the menu Settings -&gt; Server settings.</translation>
    </message>
    <message>
        <source>Не удалось запустить сервер. Проверьте, что порт {} для сетевого адреса {} не используется.</source>
        <translation>The server failed to start. Check that port {} for network address {} is not in use.</translation>
    </message>
    <message>
        <source>Не удалось запустить revealer-сервер. Проверьте, что порт {} для сетевого адреса {} не используется.</source>
        <translation>The revealer server failed to start. Check that port {} for network address {} is not in use.</translation>
    </message>
    <message>
        <source>Не удалось запустить веб-сервер. Проверьте, что порт {} для сетевого адреса {} не используется, либо укажите другой порт с помощью флага -p.</source>
        <translation>The web server failed to start. Check that port {} for network address {} is not in use, or choose another port with the -p flag.</translation>
    </message>
    <message>
        <source>Программное обеспечение для работы с прибором Lumeria K42, предназначенным для поиска неисправных электронных компонентов. Для более подробной информации об Lumeria K42 перейдите на наш </source>
        <translation>Software for the Lumeria K42 instrument, which finds faulty electronic components. For more information about Lumeria K42, visit our </translation>
    </message>
    <message>
        <source>сайт</source>
        <translation>website</translation>
    </message>
</context>
<context>
    <name>LanguagePY</name>
    <message>
        <source>Выбор языка</source>
        <translation>Language selection</translation>
    </message>
    <message>
        <source>Выберите язык:</source>
        <translation>Select a language:</translation>
    </message>
</context>
<context>
    <name>ServerSettingsPY</name>
    <message>
        <source>Настройки сервера</source>
        <translation>Server settings</translation>
    </message>
    <message>
        <source>Порт сервера</source>
        <translation>Server port</translation>
    </message>
    <message>
        <source>Порт revealer-сервера</source>
        <translation>Revealer server port</translation>
    </message>
    <message>
        <source>Порт web-сервера</source>
        <translation>Web server port</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ChatDialog</name>
    <message>
        <source>Message</source>
        <translation>Сообщение</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Вход</translation>
    </message>
    <message>
        <source>* %1 has joined</source>
        <translation>* %1 вошёл в чат</translation>
    </message>
    <message>
        <source>* %1 has left</source>
        <translation>* %1 вышел из чата</translation>
    </message>
    <message>
        <source>Disconnected from server</source>
        <translation>Соединение с сервером потеряно</translation>
    </message>
    <message>
        <source>Incoming FIle</source>
        <translation>Входящий файл</translation>
    </message>
    <message>
        <source> wants to send you the file %0, size %1 bytes. Do you wish to accept it?</source>
        <translation> хочет передать вам файл %0 размером %1 байт. Принять?</translation>
    </message>
    <message>
        <source>Select Output Folder</source>
        <translation>Выберите папку</translation>
    </message>
    <message>
        <source>The file %1 exists in %2. Replace it?</source>
        <translation>Файл %1 уже есть в %2. Заменить?</translation>
    </message>
    <message>
        <source>%1 offered a file under a name that cannot be used; it was refused</source>
        <translation>%1 предложил файл с недопустимым именем; файл отклонён</translation>
    </message>
    <message>
        <source>%1 offered the file %2 of %3 bytes, more than the %4 bytes accepted; it was refused</source>
        <translation>%1 предложил файл %2 размером %3 байт, больше допустимых %4 байт; файл отклонён</translation>
    </message>
    <message>
        <source>%1 has left the chat: the transfer was stopped</source>
        <translation>%1 вышел из чата: передача остановлена</translation>
    </message>
    <message>
        <source>The link to the server was lost: the transfer was stopped</source>
        <translation>Связь с сервером потеряна: передача остановлена</translation>
    </message>
    <message>
        <source>A message holds at most %1 characters: the rest of the text was not taken</source>
        <translation>Сообщение вмещает не более %1 символов: остальной текст не принят</translation>
    </message>
</context>
<context>
    <name>FileTransferWindow</name>
    <message>
        <source>Cansel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Отправить</translation>
    </message>
    <message>
        <source>Send file to </source>
        <translation>Отправить файл: </translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Все файлы (*)</translation>
    </message>
    <message>
        <source>The file cannot be read: %1</source>
        <translation>Файл не читается: %1</translation>
    </message>
    <message>
        <source>Waiting for %1 to accept</source>
        <translation>Ожидание ответа %1</translation>
    </message>
    <message>
        <source>Transfering file. PleaseWait</source>
        <translation>Передача файла. Подождите</translation>
    </message>
    <message>
        <source>Transfer has been cancelled by remote user</source>
        <translation>Передача отменена получателем</translation>
    </message>
    <message>
        <source>File has been successfully sent</source>
        <translation>Файл успешно отправлен</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>The transfer was cancelled</source>
        <translation>Передача отменена</translation>
    </message>
    <message>
        <source>No answer from %1 for %2 s: the transfer was stopped</source>
        <translation>Нет ответа от %1 в течение %2 с: передача остановлена</translation>
    </message>
    <message>
        <source>%1 could not write the file: %2</source>
        <translation>%1 не удалось записать файл: %2</translation>
    </message>
</context>
<context>
    <name>FileRecieverWindow</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Recieving File. Please wait! It may take some time</source>
        <translation>Приём файла. Подождите, это может занять время</translation>
    </message>
    <message>
        <source>File %1 from %2</source>
        <translation>Файл %1 от %2</translation>
    </message>
    <message>
        <source>The file cannot be written: %1</source>
        <translation>Файл не записывается: %1</translation>
    </message>
    <message>
        <source>The transfer was stopped: a piece at %1 of %2 bytes does not fit the %3 bytes announced</source>
        <translation>Передача остановлена: часть с позиции %1 длиной %2 байт не укладывается в объявленные %3 байт</translation>
    </message>
    <message>
        <source>Transfer has been cancelled by remote user</source>
        <translation>Передача отменена отправителем</translation>
    </message>
    <message>
        <source>Recieving File. Please wait. It can take some time. %0 %</source>
        <translation>Приём файла. Подождите. %0 %</translation>
    </message>
    <message>
        <source>File Successfully recieved</source>
        <translation>Файл успешно получен</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>The transfer was cancelled</source>
        <translation>Передача отменена</translation>
    </message>
    <message>
        <source>No data from %1 for %2 s: the transfer was stopped</source>
        <translation>Нет данных от %1 в течение %2 с: передача остановлена</translation>
    </message>
</context>
<context>
    <name>PrivateMessageForm</name>
    <message>
        <source>Send</source>
        <translation>Отправить</translation>
    </message>
    <message>
        <source>Cansel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>InputPrivateMessage</name>
    <message>
        <source>Send</source>
        <translation>Ответить</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
</TS>

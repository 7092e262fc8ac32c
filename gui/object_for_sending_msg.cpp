/*
 * Turns each service's callback into one of three Qt signals tagged with the service's ServerType,
 * so that the window can tell the services apart. The constructor registers ServerType first,
 * which lets queued connections carry it from the service threads.
 */
#include "gui/object_for_sending_msg.hpp"

namespace gui {

ObjectForSendingMSG::ObjectForSendingMSG(QObject* parent) : QObject(parent) {
    // Without this registration a queued connection could not copy a ServerType argument across
    // threads.
    qRegisterMetaType<ServerType>();
}

void ObjectForSendingMSG::emit_server_started() {
    emit server_started(ServerType::MEASURER_SERVER);
}
void ObjectForSendingMSG::emit_server_stopped() {
    emit server_stopped(ServerType::MEASURER_SERVER);
}
void ObjectForSendingMSG::emit_server_failed() {
    emit server_failed(ServerType::MEASURER_SERVER);
}
void ObjectForSendingMSG::emit_revealer_server_failed() {
    emit server_failed(ServerType::REVEALER_SERVER);
}
void ObjectForSendingMSG::emit_revealer_server_started() {
    emit server_started(ServerType::REVEALER_SERVER);
}
void ObjectForSendingMSG::emit_revealer_server_stopped() {
    emit server_stopped(ServerType::REVEALER_SERVER);
}
void ObjectForSendingMSG::emit_web_server_failed() {
    emit server_failed(ServerType::WEB_SERVER);
}
void ObjectForSendingMSG::emit_web_server_started() {
    emit server_started(ServerType::WEB_SERVER);
}
void ObjectForSendingMSG::emit_web_server_stopped() {
    emit server_stopped(ServerType::WEB_SERVER);
}

}  // namespace gui
